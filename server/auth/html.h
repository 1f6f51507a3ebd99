// Text put into the provider's HTML pages.
#pragma once

#include <string>
#include <string_view>

namespace lapdash::server::auth {

// text with & < > " ' replaced by entities, safe inside elements and quoted attributes.
std::string HtmlEscape(std::string_view text);

}  // namespace lapdash::server::auth

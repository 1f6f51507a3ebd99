// The provider's HTML: the sign-in page of GET /oidc/authorize (choose or add an account, then
// allow or cancel; closing it unanswered tells the app, as a cancel) and the error page shown
// when no redirect may be made. Every text from
// outside (names, addresses, what was typed) is escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "server/auth/account_store.h"

namespace lapdash::server::auth {

struct AuthorizePage {
  std::string requestId;          // the pending request the form refers to
  std::vector<Account> accounts;  // shown, newest first
  std::size_t totalAccounts = 0;  // all there are (more than shown when many)
  std::string error;              // what was wrong with the last form sent (empty: nothing)
  std::string name;               // what was typed in the new account's fields
  std::string email;
  // Where the page reports that it was closed without an answer (the app's redirect address
  // with error=access_denied), and the nonce of the page's one script; the page reports
  // nothing when either is empty.
  std::string closedUrl;
  std::string scriptNonce;
};

std::string RenderAuthorizePage(const AuthorizePage& page);
std::string RenderErrorPage(std::string_view title, std::string_view message);

}  // namespace lapdash::server::auth

// Fuzzes the provider's readers of query strings and forms and the checks of what they carry:
// the bytes as a form (a form that reads must write back to the same fields), as a redirect
// address, a name, an e-mail address and PKCE values, and the sign-in page made with them (its
// close report's address and script nonce included) must hold none of their markup unescaped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/auth/account_fields.h"
#include "server/auth/authorize_page.h"
#include "server/auth/form.h"
#include "server/auth/pkce.h"
#include "server/auth/redirect_uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash::server::auth;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FormFields fields;
  std::string error;
  if (ParseForm(bytes, fields, error)) {
    std::string again;
    for (const auto& [name, value] : fields) {
      if (!again.empty()) again += '&';
      again += FormEncode(name) + "=" + FormEncode(value);
    }
    FormFields reread;
    if (!ParseForm(again, reread, error) || reread != fields) std::abort();
  } else {
    lapdash::fuzz::CheckErrorLine(error);
  }
  std::string why;
  if (IsLoopbackRedirect(bytes, why)) {
    if (bytes.rfind("http://", 0) != 0 || bytes.find('#') != std::string::npos ||
        bytes.find('\n') != std::string::npos) {
      std::abort();
    }
  } else {
    lapdash::fuzz::CheckErrorLine(why);
  }
  std::string name;
  std::string email;
  const bool goodName = CheckAccountName(bytes, name, why);
  const bool goodEmail = CheckEmail(bytes, email, why);
  if (goodEmail && (email.size() > 254 || email.find('<') != std::string::npos)) std::abort();
  if (IsCodeVerifier(bytes) && !VerifierMatches(bytes, S256Challenge(bytes))) std::abort();
  // Each text begins with "x" so that none is empty (an empty error leaves out its paragraph).
  const std::string text = "x" + bytes;
  AuthorizePage page;
  page.requestId = text;
  page.name = text;
  page.email = text;
  page.error = text;
  page.accounts.push_back({text, goodName ? "x" + name : text, goodEmail ? "x" + email : text});
  page.totalAccounts = 1;
  page.closedUrl = text;
  page.scriptNonce = text;
  const std::string html = RenderAuthorizePage(page);
  // Every '<' of the page is the page's own markup: counting them shows nothing came through.
  AuthorizePage empty;
  empty.requestId = "x";
  empty.error = "x";
  empty.accounts.push_back({"x", "x", "x"});
  empty.totalAccounts = 1;
  empty.closedUrl = "x";
  empty.scriptNonce = "x";
  const std::string plain = RenderAuthorizePage(empty);
  const auto count = [](const std::string& text, char c) {
    std::size_t n = 0;
    for (const char k : text)
      n += k == c;
    return n;
  };
  if (count(html, '<') != count(plain, '<') || count(html, '"') != count(plain, '"')) std::abort();
  return 0;
}

/*
 * Builds the provider's two HTML pages as strings, each from the shared kHead, its own middle part
 * and kTail. The sign-in page is one form that carries the request id, the chosen or typed account
 * and the consent back to /oidc/authorize. Text from the caller passes through HtmlEscape on its
 * way in, so callers hand over plain, unescaped text.
 */
#include "server/auth/authorize_page.h"

#include "server/auth/html.h"

namespace lapdash::server::auth {

namespace {

// Ends with html, body and main still open; kTail closes them, so a page must use both.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Sign in to lapdash</title>
<style>
body{font-family:system-ui,sans-serif;background:#eef1f5;color:#1d2330;margin:0;padding:2rem 1rem}
main{max-width:28rem;margin:0 auto;background:#fff;border-radius:12px;padding:1.5rem 2rem;
box-shadow:0 2px 12px rgba(0,0,0,.08)}
h1{font-size:1.4rem;margin:0 0 .25rem}
.game{color:#5a6375;margin:0 0 1.25rem}
h2{font-size:1rem;margin:1.25rem 0 .5rem}
ul{list-style:none;padding:0;margin:0}
li label{display:flex;gap:.75rem;align-items:center;padding:.6rem .75rem;border:1px solid #d5dae3;
border-radius:8px;margin-bottom:.5rem;cursor:pointer}
li label:hover{background:#f5f7fb}
.who{display:flex;flex-direction:column}
.email{color:#5a6375;font-size:.9rem}
.new input[type=text],.new input[type=email]{width:100%;box-sizing:border-box;padding:.5rem;
margin:.25rem 0 .5rem;border:1px solid #c3c9d4;border-radius:6px}
.error{background:#fdecec;color:#8a1c1c;padding:.6rem .75rem;border-radius:8px}
.consent{margin:1.25rem 0 1rem;color:#36405a}
.buttons{display:flex;flex-direction:row-reverse;gap:.75rem}
button{font-size:1rem;padding:.55rem 1.25rem;border-radius:8px;border:1px solid #c3c9d4;
background:#fff;cursor:pointer}
button.allow{background:#2459d6;border-color:#2459d6;color:#fff}
.more{color:#5a6375;font-size:.9rem}
</style>
</head>
<body>
<main>
)";

constexpr const char* kTail = "</main>\n</body>\n</html>\n";

}  // namespace

std::string RenderAuthorizePage(const AuthorizePage& page) {
  std::string html = kHead;
  html += "<h1>Sign in to lapdash</h1>\n<p class=\"game\">lapdash, the running race</p>\n";
  if (!page.error.empty()) html += "<p class=\"error\">" + HtmlEscape(page.error) + "</p>\n";
  html += "<form method=\"post\" action=\"/oidc/authorize\"";
  // The address travels in an attribute, where HTML escaping is enough, and the script reads it as
  // form.dataset.closed. Written into the script's own text it would need JavaScript escaping
  // instead.
  if (!page.closedUrl.empty()) html += " data-closed=\"" + HtmlEscape(page.closedUrl) + "\"";
  html += ">\n";
  html += "<input type=\"hidden\" name=\"request\" value=\"" + HtmlEscape(page.requestId) + "\">\n";
  html += "<h2>Choose an account</h2>\n<ul>\n";
  // The radio button sends back only the account's id; name and address are there for the user to
  // read.
  for (const auto& account : page.accounts) {
    html += "<li><label><input type=\"radio\" name=\"account\" value=\"" + HtmlEscape(account.id) +
            "\"><span class=\"who\"><span>" + HtmlEscape(account.name) +
            "</span><span class=\"email\">" + HtmlEscape(account.email) +
            "</span></span></label></li>\n";
  }
  // With 120 accounts in all and 50 shown, the line reads "and 70 older accounts". The comparison
  // also keeps the unsigned subtraction from wrapping when fewer exist than are shown.
  if (page.totalAccounts > page.accounts.size()) {
    html += "<li class=\"more\">and " + std::to_string(page.totalAccounts - page.accounts.size()) +
            " older accounts (add one again by its e-mail address to use it)</li>\n";
  }
  // The value "new" stands beside the account ids in the same radio group, so it must never be an
  // id. It is preselected only when there is no account to choose; otherwise the user has to pick.
  // The two text fields are filled with what was typed before, so a rejected form need not be
  // typed again. Their maxlength values repeat the limits in account_fields.h, but bind only the
  // browser.
  html += "<li class=\"new\"><label><input type=\"radio\" name=\"account\" value=\"new\"" +
          std::string(page.accounts.empty() ? " checked" : "") +
          "><span>Add an account</span></label>\n"
          "<input type=\"text\" name=\"name\" placeholder=\"Name\" maxlength=\"64\" "
          "autocomplete=\"name\" aria-label=\"Name\" value=\"" +
          HtmlEscape(page.name) +
          "\">\n<input type=\"email\" name=\"email\" placeholder=\"E-mail address\" "
          "maxlength=\"254\" autocomplete=\"email\" aria-label=\"E-mail address\" value=\"" +
          HtmlEscape(page.email) + "\">\n</li>\n</ul>\n";
  // Both buttons submit the same form, and only the pressed one sends its consent value. Allow
  // comes first in the markup, which makes it the default for the Enter key, while row-reverse in
  // the style places it on the right.
  html +=
      "<p class=\"consent\">lapdash will get your name and e-mail address.</p>\n"
      "<div class=\"buttons\">\n"
      "<button type=\"submit\" name=\"consent\" value=\"allow\" class=\"allow\">Allow</button>\n"
      "<button type=\"submit\" name=\"consent\" value=\"cancel\">Cancel</button>\n"
      "</div>\n</form>\n";
  // Without closedUrl the form has no data-closed attribute, and the script would have no address
  // to report to. Cancel is a submit too, so it sets sent and no beacon follows it.
  if (!page.closedUrl.empty() && !page.scriptNonce.empty()) {
    // A page closed (or left) without its form sent tells the app at once, as a cancel: a
    // beacon to the app's redirect address. Sending the form turns it off.
    html += "<script nonce=\"" + HtmlEscape(page.scriptNonce) +
            "\">\n"
            "(function () {\n"
            "  var form = document.querySelector('form');\n"
            "  var sent = false;\n"
            "  form.addEventListener('submit', function () { sent = true; });\n"
            "  window.addEventListener('pagehide', function () {\n"
            "    if (!sent) navigator.sendBeacon(form.dataset.closed);\n"
            "  });\n"
            "})();\n"
            "</script>\n";
  }
  html += kTail;
  return html;
}

// Has no form, script or link: the user is only told to start again from the game.
std::string RenderErrorPage(std::string_view title, std::string_view message) {
  std::string html = kHead;
  html += "<h1>" + HtmlEscape(title) + "</h1>\n<p class=\"game\">lapdash, the running race</p>\n";
  html += "<p class=\"error\">" + HtmlEscape(message) + "</p>\n";
  html += "<p>Go back to the game and start signing in again.</p>\n";
  html += kTail;
  return html;
}

}  // namespace lapdash::server::auth

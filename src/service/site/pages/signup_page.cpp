/*
 * Builds the sign-up form and the page shown once an account exists, both framed by RenderPage. A
 * refused attempt shows the form again with the reason and the typed name filled in, while both
 * password fields stay empty. Every piece of user text passes through EscapeHtml before it joins
 * the markup.
 */
#include "service/site/pages/signup_page.h"

#include "service/site/escaping.h"
#include "service/site/pages/page_layout.h"

namespace kestrava::service {

std::string SignUpPage(std::string_view refusal, std::string_view user) {
  std::string body = "<main>\n<h1>Create an account</h1>\n";
  // With no refusal, as on a first visit, the error paragraph is left out entirely rather than
  // shown empty.
  if (!refusal.empty()) {
    body += "<p id=\"signup-error\" class=\"error\">" + EscapeHtml(refusal) + "</p>\n";
  }
  // The typed name goes inside a quoted value attribute, so it is escaped like the refusal; the
  // passwords are never written back.
  body +=
      "<form id=\"signup-form\" method=\"post\" action=\"/signup.php\">\n"
      "<p><label for=\"signup-user\">User name</label>\n"
      "<input id=\"signup-user\" name=\"user\" maxlength=\"32\" required "
      "autocomplete=\"username\" value=\"" +
      EscapeHtml(user) +
      "\"></p>\n"
      "<p><label for=\"signup-password\">Password</label>\n"
      "<input id=\"signup-password\" name=\"password\" type=\"password\" minlength=\"6\" "
      "required autocomplete=\"new-password\"></p>\n"
      "<p><label for=\"signup-password2\">Password again</label>\n"
      "<input id=\"signup-password2\" name=\"password2\" type=\"password\" minlength=\"6\" "
      "required autocomplete=\"new-password\"></p>\n"
      "<p><button id=\"signup-submit\" type=\"submit\">Create account</button></p>\n"
      "</form>\n"
      "<p class=\"rules\">A user name has 1 to 32 letters, digits, \"_\", \"-\" or \".\" and "
      "starts with a letter or a digit. A password has at least 6 characters and no blanks.</p>\n"
      "<p class=\"warning\">The program sends your password over plain HTTP: use a password "
      "of its own for this site.</p>\n</main>\n";
  // Only the title is set, so camPage stays false and this page loads no cam script.
  return RenderPage({"Create an account"}, body);
}

std::string SignedUpPage(std::string_view user) {
  // Escaped once and used four times: in the heading, in the text, and in the link's href and its
  // label.
  const std::string name = EscapeHtml(user);
  std::string body = "<main>\n<h1>Welcome, " + name + "</h1>\n<p id=\"signup-done\">Account " +
                     name +
                     " created. Start the Kestrava program, type your user name and password, "
                     "press Login and pick your game. Your cam will be at <a href=\"/cam/" +
                     name + "\">/cam/" + name + "</a>.</p>\n</main>\n";
  return RenderPage({"Account created"}, body);
}

}  // namespace kestrava::service

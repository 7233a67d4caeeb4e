#pragma once
// The scripts of the launcher's isolated world that see the portal's login form: the page
// cannot see or change them. Both run in the top-level document alone.
#include "login/login_offer.h"

#include <string>
#include <vector>

namespace quorvane {

// Run at every top-level document's creation. Writes to the console `marker` followed by a
// JSON array: ["form", origin, present] whenever the document starts or stops showing a
// password field, and ["submit", origin, account, password] when a form with a filled-in
// password field is submitted (or its button is pressed). The account is the text field before
// the password field.
std::string LoginFormReportScript(const std::string& marker);

// Fills the login form of a top-level document of `origin` with `logins[0]` (or with the login
// of the account the field already holds, as a page that keeps the account fills it in), while
// its password field is empty; with several logins the account field offers all of them and
// picking one fills its password. Evaluates to "filled", "typed" (left alone: a password there,
// or an account not remembered), "no form" or "refused" (another origin or a frame).
std::string LoginFormFillScript(const std::string& origin, const std::vector<RememberedAccount>& logins);

} // namespace quorvane

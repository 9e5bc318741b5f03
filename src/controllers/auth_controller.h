#pragma once

class LoginDialog;
class RegisterDialog;

// Runs what the sign-in and account dialogs ask for: the backend call goes to the worker
// pool and its answer back to the dialog that asked, which shows it. A dialog closed in
// the meantime gets no answer (the call still finishes on its own).
namespace auth_controller {

// Sign-ins go to the backend; "Create one" runs an account dialog over `dialog`, wired
// the same way, and an account created there (and signed in at once) ends `dialog`
// signed in as well. Creating an account needs the backend: while it cannot be reached
// (GateReach) the link and the account dialog's button say so.
void attach(LoginDialog *dialog);
void attach(RegisterDialog *dialog);

} // namespace auth_controller

#pragma once

// The actions of a person's session (ActionScript), measured in this process on a new
// account; reports one result line per wanted action and ends the process.
int run_actions_child(int &argc, char **argv);

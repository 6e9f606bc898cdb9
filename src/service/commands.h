#pragma once

// What each command of kestrava-service does; each returns the exit status.

#include "service/command_line.h"

namespace kestrava::service {

// Serves until SIGTERM or SIGINT, then ends the requests in flight.
int Serve(const CommandLine& line);
// Creates one account; the password is one line of standard input.
int AddUser(const CommandLine& line);
// Creates accounts from lines "NAME PASSWORD" of standard input; empty lines
// and lines starting with "#" are skipped.
int AddUsers(const CommandLine& line);

}  // namespace kestrava::service

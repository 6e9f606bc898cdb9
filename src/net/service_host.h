#pragma once

// Where the service lives. One host for every address of the program: a
// constant of the build, which the environment variable
// KESTRAVA_SERVICE_HOST (host, or host:port) overrides at run time.

#include <string>

namespace kestrava::net {

// KESTRAVA_SERVICE_HOST when set and not empty, else the build's default host.
std::string ServiceHost();
// "http://" + ServiceHost().
std::string ServiceBaseUrl();
// The service's home page, opened in the browser.
std::string HomePageUrl();

}  // namespace kestrava::net

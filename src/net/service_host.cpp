/*
 * Builds the service's addresses from one host. KESTRAVA_SERVICE_HOST is read on every call, so a
 * change shows in the next address; an unset or empty variable falls back to the build's constant.
 */
#include "net/service_host.h"

#include <cstdlib>

#ifndef KESTRAVA_DEFAULT_SERVICE_HOST
#error "KESTRAVA_DEFAULT_SERVICE_HOST must name the service host of the build"
#endif

namespace kestrava::net {

std::string ServiceHost() {
  const char* fromEnvironment = std::getenv("KESTRAVA_SERVICE_HOST");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return KESTRAVA_DEFAULT_SERVICE_HOST;
}

std::string ServiceBaseUrl() {
  return "http://" + ServiceHost();
}

std::string HomePageUrl() {
  return ServiceBaseUrl() + "/";
}

}  // namespace kestrava::net

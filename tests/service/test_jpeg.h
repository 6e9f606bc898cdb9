#pragma once

// Real JPEG files for the service's tests, encoded here with libjpeg.

#include <cstdint>
#include <string>

namespace kestrava::service::test {

// A width x height colour JPEG whose pixels depend on seed, so that two
// seeds give two different files.
std::string MakeJpeg(int width, int height, std::uint8_t seed = 0);

}  // namespace kestrava::service::test

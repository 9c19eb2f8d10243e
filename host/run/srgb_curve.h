// The sRGB transfer curve, both ways.
#pragma once

namespace host {

// Linear value of an sRGB-encoded value, both in [0, 1].
double srgb_decode(double encoded);

// sRGB-encoded value of a linear value, both in [0, 1].
double srgb_encode(double linear);

}  // namespace host

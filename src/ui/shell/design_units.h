#pragma once

// Window designs are measured in twips of a 96-dpi screen: 15 twips are one pixel.
constexpr int px(int twips) { return (twips >= 0 ? twips + 7 : twips - 7) / 15; }

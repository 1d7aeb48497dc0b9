/*
 * Maps each status light to its fixed colour.
 */
#include "glyph/colours.h"

namespace murla::glyph {

Rgb light_colour(status::Light light) {
    switch (light) {
        case status::Light::Synced: return {46, 157, 79};
        case status::Light::Syncing: return {47, 127, 216};
        case status::Light::Waiting: return {224, 160, 32};
        case status::Light::Paused: return {142, 142, 142};
        case status::Light::Error: return {214, 69, 65};
        // Not running shares the closing return, which also answers any value outside the listed
        // lights.
        case status::Light::NotRunning: break;
    }
    return {92, 92, 92};
}

}  // namespace murla::glyph

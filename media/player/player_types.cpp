/*
 * Maps the driver enums to the driver names SDL takes, giving the empty string for the default and
 * for any other value.
 */
#include "media/player/player_types.h"

namespace vantiq::media {

const char* AudioDriverName(TAudioDriver driver) {
    switch (driver) {
    case adDirectSound:
        return "dsound";
    case adWaveOut:
        return "waveout";
    default:
        return "";
    }
}

const char* VideoDriverName(TVideoDriver driver) {
    switch (driver) {
    case vdDirectDraw:
        return "directx";
    case vdGDI:
        return "windib";
    default:
        return "";
    }
}

} // namespace vantiq::media

// A pass-through effect whose texts fill a host's buffers: a 16-character plugin name (the
// info record's whole field, so no zero) and a parameter whose display name is longer than any
// display-name buffer a host offers.
#pragma once

#include "ffgl/ffglqs/Effect.h"

#include <string>

class LongNamesEffect : public ffglqs::Effect {
public:
    LongNamesEffect();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;

    // The display names, as the plugin's own string-copying entry hands them out.
    static const std::string& DisplayName(FFUInt32 index);  // empty past the table
};

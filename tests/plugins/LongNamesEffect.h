// A pass-through effect whose texts fill a host's buffers: a 16-character plugin name (the
// info record's whole field, so no zero) and a parameter whose display name and group are longer
// than any buffer a host offers for them.
#pragma once

#include "ffgl/ffglqs/Effect.h"

#include <string>

class LongNamesEffect : public ffglqs::Effect {
public:
    LongNamesEffect();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;

    // The display names and groups, as the plugin's own string-copying entry hands them out;
    // empty past the table.
    static const std::string& DisplayName(FFUInt32 index);
    static const std::string& Group(FFUInt32 index);
};

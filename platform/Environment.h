// Environment switches: a switch is on when its variable exists, whatever its value.
#pragma once

namespace vrk::platform {

bool EnvironmentVariableExists(const char* name);

}  // namespace vrk::platform

#include "debris/DebrisLayer.h"

bool DebrisLayer::EnsureDebris(int, int) { return false; }

void DebrisLayer::Release() {}

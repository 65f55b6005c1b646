
// VrkFX common

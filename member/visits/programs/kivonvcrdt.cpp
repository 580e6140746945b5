// kivonvcrdt.cgi: the hidden frame of automatic surfing; every site is credited when its timer
// has run.
#include "surf.h"

int main() { kivo::Run_Surf(kivo::Surf_Mode::Automatic); }

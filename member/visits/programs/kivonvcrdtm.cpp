// kivonvcrdtm.cgi: the hidden frame of manual surfing; a site is credited only when the surf bar
// sends the credit marker back.
#include "surf.h"

int main() { kivo::Run_Surf(kivo::Surf_Mode::Manual); }

#pragma once
// The simulator's standard error carries its console answers: the video and picture
// encoders print only their errors there, not their banners and notes.

namespace fleetsim {

void QuietEncoders();

}  // namespace fleetsim

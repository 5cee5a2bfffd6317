#pragma once
// Stand-in for the client's mirroring store (CVideoMirrorConfig: GetMirror and
// SetMirror by device id and channel, kept in "Mirroring.ini") until it lands: the
// same answers, kept in memory only.
int PendingMirror_Get(int devId, int channel);
void PendingMirror_Set(int devId, int channel, int mode);

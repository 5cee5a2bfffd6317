#pragma once
// The dialog templates of the map and track windows.
void RegisterMapTemplates();
void RegisterTrackTemplates();

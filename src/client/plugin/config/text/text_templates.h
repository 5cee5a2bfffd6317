/*
 * Supplies the fixed text of the requests that read, change or trigger device settings. In a get
 * template, "?" stands where a value is asked for; in a set template, FillTemplate puts the page's
 * values into the placeholders, asking its lookup by key name and kind. The filled text then has
 * to pass BuildRecord, which refuses more than 1023 bytes. Two get templates carry a text
 * placeholder as well and must be filled before they are sent.
 */
#pragma once
// The request templates of the parameter groups, sent character for character (their
// doubled spaces, tabs and closing forms are what the devices expect). "%d" takes an
// integer, "%s" a text.

namespace cfgtext {

// Asks for more than kAboutSet can write: only Individuation and LangSwitch have a slot there,
// while the versions and disc figures are just read. DiscTotal and DiscTotal2 stay apart in the
// reply because keys are matched whole.
inline constexpr const char* kAboutGet =
    "<Parameter><ABOUT_S Action=\"get\" Individuation=\"?\" LangSwitch=\"?\" BOOTVersion=\"?\" \t\tKernelVersion=\"?\" FileSystemVersion=\"?\" ApplicationVersion=\"?\" MCUVersion=\"?\" \t\tDiscTotal=\"?\" DiscSurplus=\"?\" \t\tDiscTotal2=\"?\" DiscSurplus2=\"?\" \t\tDiscTotal3=\"?\" DiscSurplus3=\"?\"></Parameter>";
// With Individuation 1 and LangSwitch 0 the filled part reads Individuation="1" LangSwitch="0". A
// lookup that knows only one of the two keys fails the whole fill, so no half-filled request
// results.
inline constexpr const char* kAboutSet =
    "<Parameter><ABOUT_S Action=\"set\" Individuation=\"%d\" LangSwitch=\"%d\"/></Parameter>";
// Format="1" is fixed in the text, so only the disk number is filled in. Sending this starts an
// action instead of storing a setting.
inline constexpr const char* kFormat =
    "<Parameter><FORMAT_S  Action=\"set\"  Format=\"1\" SelectDisk=\"%d\" /></Parameter>";
// Has no placeholder, so the text is complete as it stands and nothing in it can be narrowed by a
// value.
inline constexpr const char* kFactoryReset =
    "<Parameter><ORIGINAL_S Action=\"set\"  Original=\"1\" /></Parameter>";
// Inputs 1 to 6 are asked for an AlarmLevel, inputs 7 and 8 for a minimum and a maximum instead.
// Code that loops over all eight inputs must switch key names after the sixth.
inline constexpr const char* kAlarmGet =
    "<Parameter><ALARM_S Action=\"get\"  EnableIN1=\"?\" EnableIN2=\"?\" \t\tEnableIN3=\"?\" EnableIN4=\"?\" EnableIN5=\"?\" EnableIN6=\"?\" EnableIN7=\"?\" \t\tEnableIN8=\"?\" RecordIN1=\"?\" RecordIN2=\"?\" RecordIN3=\"?\" RecordIN4=\"?\" \t\tRecordIN5=\"?\" RecordIN6=\"?\" RecordIN7=\"?\" RecordIN8=\"?\" FunIN1=\"?\" \t\tFunIN2=\"?\" FunIN3=\"?\" FunIN4=\"?\" FunIN5=\"?\" FunIN6=\"?\" FunIN7=\"?\" \t\tFunIN8=\"?\" LinkIN1=\"?\" LinkIN2=\"?\" LinkIN3=\"?\" LinkIN4=\"?\" \t\tLinkIN5=\"?\" LinkIN6=\"?\" LinkIN7=\"?\" LinkIN8=\"?\" AlarmLevelIN1=\"?\" \t\tAlarmLevelIN2=\"?\" AlarmLevelIN3=\"?\" AlarmLevelIN4=\"?\" \t\tAlarmLevelIN5=\"?\" AlarmLevelIN6=\"?\" AlarmMinValueIN7=\"?\" \t\tAlarmMinValueIN8=\"?\" AlarmMaxValueIN7=\"?\" AlarmMaxValueIN8=\"?\" \t\tOverSpeedEnable=\"?\" OverSpeedOrigin=\"?\" MaxSpeedValue=\"?\" \t\tMinSpeedValue=\"?\" CarRecorderEnable=\"?\" \t\tAlarmSwitch=\"?\" AlarmValueX=\"?\" AlarmValueY=\"?\" \t\tAlarmValueZ=\"?\" /></Parameter>";
// The limits of inputs 7 and 8, the speed values and AlarmValueX to AlarmValueZ are text slots;
// the switches and levels are integers. The template alone takes nearly 890 of the 1023 bytes
// allowed, so long texts can make BuildRecord refuse the request. A one-digit integer gives back
// one byte, since "%d" takes two.
inline constexpr const char* kAlarmSet =
    "<Parameter><ALARM_S Action=\"set\"  EnableIN1=\"%d\" EnableIN2=\"%d\" \t\tEnableIN3=\"%d\" EnableIN4=\"%d\" EnableIN5=\"%d\" EnableIN6=\"%d\" EnableIN7=\"%d\" \t\tEnableIN8=\"%d\" RecordIN1=\"%d\" RecordIN2=\"%d\" RecordIN3=\"%d\" RecordIN4=\"%d\" \t\tRecordIN5=\"%d\" RecordIN6=\"%d\" RecordIN7=\"%d\" RecordIN8=\"%d\" FunIN1=\"%d\" \t\tFunIN2=\"%d\" FunIN3=\"%d\" FunIN4=\"%d\" FunIN5=\"%d\" FunIN6=\"%d\" FunIN7=\"%d\" \t\tFunIN8=\"%d\" LinkIN1=\"%d\" LinkIN2=\"%d\" LinkIN3=\"%d\" LinkIN4=\"%d\" \t\tLinkIN5=\"%d\" LinkIN6=\"%d\" LinkIN7=\"%d\" LinkIN8=\"%d\" AlarmLevelIN1=\"%d\" \t\tAlarmLevelIN2=\"%d\" AlarmLevelIN3=\"%d\" AlarmLevelIN4=\"%d\" \t\tAlarmLevelIN5=\"%d\" AlarmLevelIN6=\"%d\" AlarmMinValueIN7=\"%s\" \t\tAlarmMinValueIN8=\"%s\" AlarmMaxValueIN7=\"%s\" AlarmMaxValueIN8=\"%s\" \t\tOverSpeedEnable=\"%d\" OverSpeedOrigin=\"%d\" MaxSpeedValue=\"%s\" \t\tMinSpeedValue=\"%s\" CarRecorderEnable=\"%d\" \t\tAlarmSwitch=\"%d\" AlarmValueX=\"%s\" AlarmValueY=\"%s\" \t\tAlarmValueZ=\"%s\" /></Parameter>";
inline constexpr const char* kCalibrate =
    "<Parameter><CORRECT_S   Action=\"set\" Correct=\"1\" /></Parameter>";
// The weekday keys, the four SwitchCh and the four ImgCh keys are separate values, so a page has
// to read each by its own name.
inline constexpr const char* kControlGet =
    "<Parameter><CONTROL_S Action=\"get\" SwitchMode=\"?\" ACCRecord=\"?\" \t\tShowPowerOff=\"?\" DelayTime=\"?\" TimingStartup=\"?\" \t\tTimingPowerOff=\"?\" Everyday=\"?\" Monday=\"?\" Tuesday=\"?\" \t\tWednesday=\"?\" Thursday=\"?\" Friday=\"?\" Saturday=\"?\" Sunday=\"?\" \t\tVehicleLoading=\"?\" StoreDisc=\"?\" SaveDays=\"?\" TouchMode=\"?\" \t\tSnapshotChanel=\"?\" SwitchCh1=\"?\" SwitchCh2=\"?\" SwitchCh3=\"?\" \t\tSwitchCh4=\"?\" ImgCh1=\"?\" ImgCh2=\"?\" ImgCh3=\"?\" ImgCh4=\"?\" \t\t/></Parameter>";
// DelayTime, TimingStartup and TimingPowerOff go in as text, while SaveDays is an integer slot
// although it is also a quantity. The kind decides what the lookup is asked for, so changing a
// "%s" to "%d" here also changes what the caller must answer.
inline constexpr const char* kControlSet =
    "<Parameter><CONTROL_S Action=\"set\" SwitchMode=\"%d\" ACCRecord=\"%d\" ShowPowerOff=\"%d\" DelayTime=\"%s\" \t\tTimingStartup=\"%s\" TimingPowerOff=\"%s\" Everyday=\"%d\" Monday=\"%d\" Tuesday=\"%d\" Wednesday=\"%d\" Thursday=\"%d\" \t\tFriday=\"%d\" Saturday=\"%d\" Sunday=\"%d\" VehicleLoading=\"%d\" StoreDisc=\"%d\" SaveDays=\"%d\" TouchMode=\"%d\" \t\tSnapshotChanel=\"%d\" SwitchCh1=\"%d\" SwitchCh2=\"%d\" SwitchCh3=\"%d\" SwitchCh4=\"%d\" ImgCh1=\"%d\" ImgCh2=\"%d\" ImgCh3=\"%d\" \t\tImgCh4=\"%d\" /></Parameter>";
// The reply brings back WifiSecretKey and MIDPassword, so it has to go through MaskSecrets before
// it is logged.
inline constexpr const char* kNetGet =
    "<Parameter><NETWORK_S Action=\"get\" LocalIP=\"?\" \t\tLocalMask=\"?\" LocalGateway=\"?\" LocalMac=\"?\" MainServerIP=\"?\" MainServerPort=\"?\" SlaveServerIP=\"?\" \t\tSlaveServerPort=\"?\" VideoCenterIP=\"?\" VideoCenterPort=\"?\" VideoProtocol=\"?\" WifiSwitch=\"?\" \t\tSelectNet=\"?\" WifiEncrytion=\"?\" WifiEncrytionType=\"?\" WifiIP=\"?\" SubnetMask=\"?\" WifiGateway=\"?\" WifiSSID=\"?\" \t\tWifiSecretKey=\"?\" MIDFunction=\"?\" MIDType=\"?\" MIDCenterNum=\"?\" MIDAp=\"?\" MIDUsername=\"?\" MIDPassword=\"?\" /></Parameter>";
// The ports are text slots, so IsPort has to check them before the fill; the slot itself sets no
// range. WifiSSID and the passwords are free text, where a double quote would end the value early,
// which is what IsSafeValue refuses. The leading space is part of the request and counts towards
// its length.
inline constexpr const char* kNetSet =
    " <Parameter><NETWORK_S Action=\"set\" LocalIP=\"%s\" LocalMask=\"%s\" LocalGateway=\"%s\" LocalMac=\"%s\" \tMainServerIP=\"%s\" MainServerPort=\"%s\" SlaveServerIP=\"%s\" SlaveServerPort=\"%s\" VideoCenterIP=\"%s\" VideoCenterPort=\"%s\" \tVideoProtocol=\"%d\" WifiSwitch=\"%d\" SelectNet=\"%d\" WifiEncrytion=\"%d\" WifiEncrytionType=\"%d\" WifiIP=\"%s\" SubnetMask=\"%s\" \tWifiGateway=\"%s\" WifiSSID=\"%s\" WifiSecretKey=\"%s\" MIDFunction=\"%d\" MIDType=\"%d\" MIDCenterNum=\"%s\" MIDAp=\"%s\" \tMIDUsername=\"%s\" MIDPassword=\"%s\" /></Parameter>";
// The first channel's keys have no number (ChanelImage) and the others end in 2 to 4
// (ChanelImage2), so a key built from a channel number needs a special case for channel 1.
inline constexpr const char* kVideoGet =
    "<Parameter><VIDEO_S Action=\"get\" VideoStandard=\"?\" RecMode=\"?\" MainResolution=\"?\" \t\tVideoEncryption=\"?\" MainCodeRate=\"?\" AutoOverrides=\"?\" ChildResolution=\"?\" ChildCodeRate=\"?\" \t\tImageQuality=\"?\"  FrameRate=\"?\"  ChanelImage=\"?\" ChanelFrame=\"?\" ChanelVideo=\"?\" ChanelRecord=\"?\" \t\tChanelImage2=\"?\" ChanelFrame2=\"?\" ChanelVideo2=\"?\" ChanelRecord2=\"?\" \t\tChanelImage3=\"?\" ChanelFrame3=\"?\" ChanelVideo3=\"?\" ChanelRecord3=\"?\" \t\tChanelImage4=\"?\" ChanelFrame4=\"?\" ChanelVideo4=\"?\" ChanelRecord4=\"?\" \t\tPreTimeOverlay=\"?\" VideoNumOverlay=\"?\" VideoTimeOverlay=\"?\" VideoGPSOverlay=\"?\" \t\tSplitTime=\"?\" AlarmVedioTime=\"?\" /></Pameter>";
// FrameRate and AlarmVedioTime are text slots among integers.
inline constexpr const char* kVideoSet =
    "<Parameter><VIDEO_S Action=\"set\" VideoStandard=\"%d\" RecMode=\"%d\" \t\t\tMainResolution=\"%d\" VideoEncryption=\"%d\" MainCodeRate=\"%d\" AutoOverrides=\"%d\" \t\t\tChildResolution=\"%d\" ChildCodeRate=\"%d\" ImageQuality=\"%d\"  FrameRate=\"%s\" \t\t\tChanelImage=\"%d\" ChanelFrame=\"%d\" ChanelVideo=\"%d\" ChanelRecord=\"%d\" \t\t\tChanelImage2=\"%d\" ChanelFrame2=\"%d\" ChanelVideo2=\"%d\" ChanelRecord2=\"%d\" \t\t\tChanelImage3=\"%d\" ChanelFrame3=\"%d\" ChanelVideo3=\"%d\" ChanelRecord3=\"%d\" \t\t\tChanelImage4=\"%d\" ChanelFrame4=\"%d\" ChanelVideo4=\"%d\" ChanelRecord4=\"%d\" \t\t\tPreTimeOverlay=\"%d\" \t\t\tVideoNumOverlay=\"%d\" VideoTimeOverlay=\"%d\" VideoGPSOverlay=\"%d\" SplitTime=\"%d\" \t\t\tAlarmVedioTime=\"%s\" /></Pameter> /></Parameter>";
inline constexpr const char* kPtzGet =
    "<Parameter><PTZ_S Action=\"get\" BurdCh1=\"?\" BurdCh2=\"?\" \t\tBurdCh3=\"?\" BurdCh4=\"?\" ProCh1=\"?\" ProCh2=\"?\" ProCh3=\"?\" \t\tProCh4=\"?\" CodeCh1=\"?\" CodeCh2=\"?\" CodeCh3=\"?\" CodeCh4=\"?\" \t\t/></Parameter>";
// The BurdCh and ProCh values are integers, the CodeCh values text, for channels 1 to 4 alike.
inline constexpr const char* kPtzSet =
    "<Parameter><PTZ_S Action=\"set\" BurdCh1=\"%d\" BurdCh2=\"%d\" \t\tBurdCh3=\"%d\" BurdCh4=\"%d\" ProCh1=\"%d\" ProCh2=\"%d\" ProCh3=\"%d\" \t\tProCh4=\"%d\" CodeCh1=\"%s\" CodeCh2=\"%s\" CodeCh3=\"%s\" CodeCh4=\"%s\" \t\t/></Parameter>";
// DevID is filled in even for a get, while the other keys are asked for with "?". In the reply,
// DevID is also the tail of AutionDevID, so a plain substring search could pick up the wrong
// value; FindReplyValue matches the whole key.
inline constexpr const char* kUserSafeGet =
    " <Parameter><USERSAFE_S Action=\"get\"  DevID=\"%s\" AutionDevID=\"?\" DevPhone=\"?\" CarPhone=\"?\" Plate=\"?\" \t\t     \t\tCarColor=\"?\" CarVIN=\"?\" ProvinceID=\"?\"  CityID=\"?\" PassSwitch=\"?\" UserPassword=\"?\"         \t\t\t AdminPassword=\"?\"   /></Parameter>";
// ProvinceID and CityID are text slots despite their names; only CarColor and PassSwitch are
// integers. Both passwords travel in this text, so log it only after MaskSecrets.
inline constexpr const char* kUserSafeSet =
    " <Parameter><USERSAFE_S Action=\"set\" DevID=\"%s\" AutionDevID=\"%s\" DevPhone=\"%s\" CarPhone=\"%s\" Plate=\"%s\" \t\t\t\t  CarColor=\"%d\" CarVIN=\"%s\" ProvinceID=\"%s\" CityID=\"%s\" PassSwitch=\"%d\" UserPassword=\"%s\"         \t      AdminPassword=\"%s\"  /></Parameter>";
inline constexpr const char* kStopTimeGet =
    "<Parameter><STOPTIME_S Action=\"get\" StopOverTimeEnable=\"?\" StopOverTime=\"?\" \t\tTireDevEnable=\"?\" ContinuDevTime=\"?\" MinSleepTime=\"?\"  /></Parameter>";
// The two enable switches are integers and the three times text, so the times need their own digit
// check before the fill.
inline constexpr const char* kStopTimeSet =
    "<Parameter><STOPTIME_S Action=\"set\" StopOverTimeEnable=\"%d\" StopOverTime=\"%s\" \t\tTireDevEnable=\"%d\" ContinuDevTime=\"%s\" MinSleepTime=\"%s\"  /></Parameter>";
// CustomDataInput carries text in the get too, so this template cannot be sent unfilled.
inline constexpr const char* kCustomGet =
    "<Parameter><CUSTOMDATA_S Action=\"get\" CustomDataInput=\"%s\"></Parameter>";
// The fixed part takes 70 bytes, which leaves 1023 - 70 = 953 bytes for the text.
inline constexpr const char* kCustomSet =
    "<Parameter><CUSTOMDATA_S Action=\"set\" CustomDataInput=\"%s\" ></Parameter>";
inline constexpr const char* kOtherGet =
    "<Parameter><OTHER_S Action=\"get\" GpsInterval=\"?\" SerialPort==\"?\" ></Parameter>";
// FillTemplate accepts the space before "=", so the key it looks up is still SerialPort.
inline constexpr const char* kOtherSet =
    "<Parameter><OTHER_S Action=\"set\" GpsInterval=\"%s\" SerialPort =\"%d\" ></Parameter>";

}  // namespace cfgtext

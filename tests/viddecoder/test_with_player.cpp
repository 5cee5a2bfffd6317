#include <gtest/gtest.h>

#include "viddecoder/viddecoder.h"

// The player lies beside this program: handles reach it and come back.
TEST(WithPlayer, OpenForwardClose) {
    ASSERT_NE(VIDDEC_Initialize(0), 0u);
    VIDDEC_PlayHandle h = 0;
    ASSERT_EQ(VIDDEC_OpenPlayHandle(0, &h), 0);
    EXPECT_EQ(VIDDEC_OpenStream(h, nullptr, 0, 0x200000, 2), 0);
    EXPECT_EQ(VIDDEC_SetStreamMode(h, 3), 0);
    EXPECT_EQ(VIDDEC_SetStreamMode(h, 9), 1);  // the player's own answer
    int32_t n = -1;
    EXPECT_EQ(VIDDEC_GetVideoFrameNum(h, &n), 0);
    EXPECT_EQ(n, 0);
    STREAMPLAY_FramePos pos{1, 2, 3};
    EXPECT_NE(VIDDEC_SearchFrame(h, 0, 0, 0, &pos), 0);  // no file: the record stays
    EXPECT_EQ(pos.frame, 1u);
    EXPECT_EQ(VIDDEC_ClosePlayHandle(h), 0);
    EXPECT_EQ(VIDDEC_ClosePlayHandle(h), 1);
    VIDDEC_PlayHandle enc = 0;
    ASSERT_EQ(VIDDEC_OpenAudioEncoder(0, &enc, 2), 0);
    uint8_t head[16];
    int32_t len = 0;
    EXPECT_EQ(VIDDEC_AudioEncoderHead(enc, head, &len), 0);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(VIDDEC_CloseAudioEncoder(enc), 0);
    VIDDEC_PlayHandle bad = 0;
    EXPECT_EQ(VIDDEC_OpenAudioEncoder(0, &bad, 99), 1);
    EXPECT_EQ(bad, 0u);
}

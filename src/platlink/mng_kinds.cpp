// The management command kinds and their exports.
#include <cstring>
#include <memory>
#include <string>

#include "platlink/dir_login.h"
#include "platlink/md5.h"
#include "platlink/mng_cmd.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "platwire/cmd_head.h"
#include "port/bytes.h"

namespace platlink {
namespace {

// The text fields of the short-message and text commands (each before a zero).
constexpr size_t kSmsPhoneMax = 31, kSmsTextMax = 140, kTextMax = 255, kTextMoreMax = 1027;

// A null source leaves the field as it was. The bodies start as zeros, so a missing record goes
// out as zeros. The caller must make sure that n bytes fit behind the field.
void PutBytes(uint8_t* field, const void* src, size_t n) {
    if (src) std::memcpy(field, src, n);
}

// Body with the device identity at 0.
std::vector<uint8_t> IdBody(size_t size, const char* idno) {
    // Zero fill comes first, so whatever a later step does not write goes out as zeros. The
    // 31-byte limit on the text keeps the last byte of the 32-byte identity field zero.
    std::vector<uint8_t> b(size, 0);
    port::PutText(b.data(), 31, idno);
    return b;
}

// Short message body: identity at 4, phone at 36, text at 68. Unlike the other device commands it
// does not start with the identity: its first four bytes stay zero, so it does not use IdBody.
class CIMngCmdSMS final : public CIMngCmd {
public:
    // Both forms share kind 1 and the same body. Only the command number differs, 62 for the
    // extended form and 3 for the plain one, so a receiver of the message cannot tell them apart
    // by kind.
    CIMngCmdSMS(bool ex, const char* id, int value, const char* phone, const char* text)
        : CIMngCmd(1, 2, ex ? 62 : 3, id) {
        // The text field runs from 68 to the end, 148 bytes, and holds at most 140 bytes of text,
        // so a zero always follows it.
        body_.assign(216, 0);
        port::PutText(body_.data() + 4, 31, id);
        port::PutText(body_.data() + 36, kSmsPhoneMax, phone);
        port::PutText(body_.data() + 68, kSmsTextMax, text);
        values_[1] = value;
        // The message values point into body_, so its size is fixed before they are taken.
        // Resizing body_ afterwards could move the buffer and leave these addresses dangling.
        values_[2] = Addr(body_.data() + 36);
        values_[3] = Addr(body_.data() + 68);
    }
};

// Text to a device, kind 2 for all three text commands: identity at 0, text at 32.
class CIMngCmdText final : public CIMngCmd {
public:
    CIMngCmdText(uint16_t command, const char* id, const char* text) : CIMngCmd(2, 2, command, id) {
        // Command 68 has the long field and gives a body of 32 + 1036 = 1068 bytes. The other text
        // commands give 32 + 256 = 288.
        const size_t field = command == 68 ? 1036 : 256;
        body_ = IdBody(32 + field, id);
        // The limit must stay below the field size chosen above (1027 of 1036, 255 of 256), or the
        // text would lose its closing zero.
        port::PutText(body_.data() + 32, command == 68 ? kTextMoreMax : kTextMax, text);
        values_[1] = Addr(body_.data() + 32);
    }
};

class CIMngCmdFourValues final : public CIMngCmd {
public:
    // PTZ (kind 3, 2/9) and GPS interval (kind 7, 2/15): id, u32 a, b, c, d.
    CIMngCmdFourValues(int kind, uint16_t command, const char* id, int a, int b, int c, int d)
        : CIMngCmd(kind, 2, command, id) {
        body_ = IdBody(48, id);
        const int v[4] = {a, b, c, d};
        // The four values follow the identity at 32, 36, 40 and 44, which fills the 48 bytes
        // exactly. Negative numbers go out as their 32-bit two's complement pattern.
        for (int i = 0; i < 4; ++i) PutU32(body_.data() + 32 + 4 * i, uint32_t(v[i]));
        values_[1] = a, values_[2] = b, values_[3] = c;
        // All four values are sent for both kinds, but only kind 7 hands the fourth back in the
        // message.
        if (kind == 7) values_[4] = d;
    }
};

// Control command with a password: identity at 0, type at 32, text at 36, password digest at 292,
// together 548 bytes.
class CIMngCmdCtrl final : public CIMngCmd {
public:
    CIMngCmdCtrl(const char* id, int type, const char* text, const char* password) : CIMngCmd(4, 2, 7, id) {
        body_ = IdBody(548, id);
        PutU32(body_.data() + 32, uint32_t(type));
        port::PutText(body_.data() + 36, 255, text);
        // Only the MD5 text of the password goes into the body. This command asks for the
        // upper-case form, while the password change and the user check ask for the other, so the
        // flag must not be unified.
        port::PutText(body_.data() + 292, 255, Md5Text(password, true).c_str());
        values_[1] = type;
        values_[2] = Addr(body_.data() + 36);
        values_[3] = Addr(body_.data() + 292);
    }
};

// A command on one device whose reply of `keep` bytes is kept.
class CIMngCmdRead final : public CIMngCmd {
public:
    // kept_ gets its full size here, before any caller asks for KeptAddr, so the address stored in
    // the message values stays good when the reply is filled in. KeepExact takes the same size,
    // because a reply of another length is not kept.
    CIMngCmdRead(int kind, uint8_t type, uint16_t command, const char* id, size_t bodySize, size_t keep)
        : CIMngCmd(kind, type, command, id) {
        body_ = IdBody(bodySize, id);
        kept_.assign(keep, 0);
        KeepExact(keep);
    }
    // Writes bytes 32 to 35, so the body must have been built with at least 36 bytes. The reads
    // without a channel use 32-byte bodies and must not call this.
    void SetChannel(int channel) { PutU32(body_.data() + 32, uint32_t(channel)); }
    // Nothing checks the range: off + n must not pass the body size given to the constructor.
    void SetBytes(size_t off, const void* src, size_t n) { PutBytes(body_.data() + off, src, n); }
    intptr_t KeptAddr() const { return Addr(kept_.data()); }
    // i counts from 1, as in CIMngCmd::Value, so SetValue(1, v) fills the first slot, which the
    // receiver reads as nValue[0].
    void SetValue(int i, intptr_t v) { values_[size_t(i - 1)] = v; }
};

// Password change of the logged-in user. It carries no device identity: the body is two 256-byte
// fields, the old digest at 0 and the new one at 256.
class CIMngCmdChangeUsrPwd final : public CIMngCmd {
public:
    // Only the digests are kept; the passwords themselves never enter the command.
    CIMngCmdChangeUsrPwd(const char* oldPwd, const char* newPwd)
        : CIMngCmd(6, 1, 9), newDigest_(newPwd && *newPwd ? Md5Hex(newPwd) : std::string()) {
        // Lowers the base class's default of 2.
        retry_ = 1;
        body_.assign(512, 0);
        port::PutText(body_.data(), 255, Md5Text(oldPwd, false).c_str());
        port::PutText(body_.data() + 256, 255, Md5Text(newPwd, false).c_str());
        // The receiver gets the addresses of the two digest texts, not of the passwords.
        values_[0] = Addr(body_.data());
        values_[1] = Addr(body_.data() + 256);
    }
    // The server took the new password: a login again after the server was lost
    // (the library's own) goes with it, not with the one it replaced.
    void Answered(int result) override {
        // Any other result, a timeout included, leaves the login with the digest it already had.
        // The manager calls this outside its lock, so calling into the login object does not nest
        // the two locks.
        if (result == 0) CIDirLogin::Instance().PasswordChanged(newDigest_);
    }

private:
    // Digest of the new password for the login object, taken in the constructor. It stays empty
    // when the new password is null or empty, so no digest of an empty text is made here.
    std::string newDigest_;
};

// Checks a control user's password on a device: identity at 0 and the digest in the 256 bytes at
// 32, which makes 288.
class CIMngCmdCheckCtrlUsr final : public CIMngCmd {
public:
    CIMngCmdCheckCtrlUsr(const char* id, const char* password) : CIMngCmd(8, 2, 17, id) {
        body_ = IdBody(288, id);
        port::PutText(body_.data() + 32, 255, Md5Text(password, false).c_str());
        values_[1] = Addr(body_.data() + 32);
    }
};

// A command that carries a caller's record (after the identity when `withId`).
class CIMngCmdRecord final : public CIMngCmd {
public:
    // The caller's record is copied during construction, so its memory may go once the export
    // returns. at + size must not exceed total; this is not checked here.
    CIMngCmdRecord(int kind, uint8_t type, uint16_t command, const char* id, const void* rec, size_t size, size_t at,
                   size_t total)
        : CIMngCmd(kind, type, command, id) {
        body_ = IdBody(total, id);
        // This comes after the identity was written. With at = 0 the record therefore lies over
        // the identity, which is how records that begin with their own identity are sent.
        PutBytes(body_.data() + at, rec, size);
    }
    // The pointer goes into body_, which is not resized after construction, so it can serve as a
    // message value for as long as the command lives.
    uint8_t* At(size_t off) { return body_.data() + off; }
    void SetValue(int i, intptr_t v) { values_[size_t(i - 1)] = v; }
    void SetRetry(int r) { retry_ = r; }
    void SetAnswerWithin(uint32_t ms) { answerWithinMs_ = ms; }
    // Opens the protected KeepFirstU32 to the exports. Once set, ParseReply puts the number into
    // the second message value.
    void KeepU32() { KeepFirstU32(); }
    intptr_t KeptU32() const { return intptr_t(keptU32_); }
    void ParseReply(const uint8_t* body, size_t length) override {
        // The base class must run first, as it fills keptU32_. With a reply shorter than 4 bytes
        // keptU32_ is still 0, and 0 is what the second value then shows.
        CIMngCmd::ParseReply(body, length);
        if (keepFirstU32_) values_[1] = intptr_t(keptU32_);
    }
};

// Shortens the exports below. The sizes are, in order, the bytes read from the caller's record,
// their offset in the body and the whole body size.
std::shared_ptr<CIMngCmdRecord> Record(int kind, uint8_t type, uint16_t command, const char* id, const void* rec,
                                       size_t size, size_t at, size_t total) {
    return std::make_shared<CIMngCmdRecord>(kind, type, command, id, rec, size, at, total);
}

// Whether a caller's text fits its field whole (a null text is empty). A text that
// does not is refused: a field never carries a cut text, nor half of a character.
bool Fits(const char* text, size_t max) { return !text || strnlen(text, max + 1) <= max; }

// Common end of the send exports. The result is the manager's: 0 when the command was taken, 101
// without a login.
int SendCmd(std::shared_ptr<CIMngCmd> cmd, void* user, FUNMngMsgCB cb, PLATLINK_HANDLE* out) {
    // Cleared first, so that after a failure the caller holds 0 and not an old handle.
    if (out) *out = 0;
    // Set before Send, because the answer may come in on the manager's thread before Send has
    // returned.
    if (cb) cmd->SetCallback(user, cb);
    PLATLINK_HANDLE h = 0;
    // A handle is requested only when the caller can receive it. Otherwise one would exist that
    // nobody could release.
    int r = CIMngCmdMgr::Instance().Send(std::move(cmd), out ? &h : nullptr);
    if (r == 0 && out) *out = h;
    return r;
}

}  // namespace
}  // namespace platlink

using namespace platlink;

PLATLINK_API int PLATLINK_MCStartWork() { return CIMngCmdMgr::Instance().StartWork(); }
PLATLINK_API int PLATLINK_MCStopWork() { return CIMngCmdMgr::Instance().StopWork(); }
PLATLINK_API int PLATLINK_MCRegMsgCB(void* pUsr, FUNMngMsgCB pfnCB) {
    CIMngCmdMgr::Instance().RegMsgCB(pUsr, pfnCB);
    return 0;
}
PLATLINK_API int PLATLINK_MCReleaseMsg(PLATLINK_MngMsg* pMsg) { return CIMngCmdMgr::Instance().ReleaseMsg(pMsg); }
PLATLINK_API int PLATLINK_MCReleaseHandle(PLATLINK_HANDLE hHandle) {
    return CIMngCmdMgr::Instance().ReleaseHandle(hHandle);
}

PLATLINK_API int PLATLINK_MCSendSMS(const char* szDevIDNO, int nValue, const char* szPhone, const char* szText) {
    // Checked before a command is built: result 1 means that nothing was sent and no message will
    // follow.
    if (!Fits(szPhone, kSmsPhoneMax) || !Fits(szText, kSmsTextMax)) return 1;
    return SendCmd(std::make_shared<CIMngCmdSMS>(false, szDevIDNO, nValue, szPhone, szText), nullptr, nullptr, nullptr);
}
PLATLINK_API int PLATLINK_MCSendSMSEx(const char* szDevIDNO, int nValue, const char* szPhone, const char* szText) {
    if (!Fits(szPhone, kSmsPhoneMax) || !Fits(szText, kSmsTextMax)) return 1;
    return SendCmd(std::make_shared<CIMngCmdSMS>(true, szDevIDNO, nValue, szPhone, szText), nullptr, nullptr, nullptr);
}
PLATLINK_API int PLATLINK_MCSendText(const char* szDevIDNO, const char* szText, void* pUsr, FUNMngMsgCB pfnCB) {
    // The limit counts bytes, not characters: 255 bytes hold 85 characters of three bytes each.
    if (!Fits(szText, kTextMax)) return 1;
    return SendCmd(std::make_shared<CIMngCmdText>(5, szDevIDNO, szText), pUsr, pfnCB, nullptr);
}
PLATLINK_API int PLATLINK_MCSendTextEx(const char* szDevIDNO, const char* szText, void* pUsr, FUNMngMsgCB pfnCB) {
    if (!Fits(szText, kTextMax)) return 1;
    return SendCmd(std::make_shared<CIMngCmdText>(64, szDevIDNO, szText), pUsr, pfnCB, nullptr);
}
PLATLINK_API int PLATLINK_MCSendTextMoreEx(const char* szDevIDNO, const char* szText, void* pUsr, FUNMngMsgCB pfnCB) {
    if (!Fits(szText, kTextMoreMax)) return 1;
    return SendCmd(std::make_shared<CIMngCmdText>(68, szDevIDNO, szText), pUsr, pfnCB, nullptr);
}
PLATLINK_API int PLATLINK_MCSendPtz(const char* szDevIDNO, int nA, int nB, int nC, int nD, void* pUsr,
                                    FUNMngMsgCB pfnCB) {
    return SendCmd(std::make_shared<CIMngCmdFourValues>(3, 9, szDevIDNO, nA, nB, nC, nD), pUsr, pfnCB, nullptr);
}
PLATLINK_API int PLATLINK_MCSendCtrl(const char* szDevIDNO, int nType, const char* szText, const char* szPwd) {
    if (!Fits(szText, 255)) return 1;
    return SendCmd(std::make_shared<CIMngCmdCtrl>(szDevIDNO, nType, szText, szPwd), nullptr, nullptr, nullptr);
}
PLATLINK_API int PLATLINK_MCReadDevStatus(const char* szDevIDNO, void* pUsr, FUNMngMsgCB pfnCB) {
    // The body is the identity alone, and a reply of exactly 380 bytes is kept.
    auto c = std::make_shared<CIMngCmdRead>(5, 2, 11, szDevIDNO, 32, 380);
    c->SetValue(2, c->KeptAddr());
    return SendCmd(c, pUsr, pfnCB, nullptr);
}
PLATLINK_API int PLATLINK_MCChangeUsrPwd(const char* szOldPwd, const char* szNewPwd, void* pUsr, FUNMngMsgCB pfnCB,
                                         PLATLINK_HANDLE* pHandle) {
    return SendCmd(std::make_shared<CIMngCmdChangeUsrPwd>(szOldPwd, szNewPwd), pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSetGpsInterval(const char* szDevIDNO, int nA, int nB, int nC, int nD) {
    return SendCmd(std::make_shared<CIMngCmdFourValues>(7, 15, szDevIDNO, nA, nB, nC, nD), nullptr, nullptr, nullptr);
}
PLATLINK_API int PLATLINK_MCCheckCtrlUsr(const char* szDevIDNO, const char* szPwd) {
    return SendCmd(std::make_shared<CIMngCmdCheckCtrlUsr>(szDevIDNO, szPwd), nullptr, nullptr, nullptr);
}
PLATLINK_API int PLATLINK_MCReadMotionParam(const char* szDevIDNO, int nChannel, void* pUsr, FUNMngMsgCB pfnCB,
                                            PLATLINK_HANDLE* pHandle) {
    // 36 bytes are the identity and the channel. The reply has the same 44 bytes that the set
    // command below sends.
    auto c = std::make_shared<CIMngCmdRead>(9, 2, 19, szDevIDNO, 36, 44);
    c->SetChannel(nChannel);
    c->SetValue(1, nChannel);
    c->SetValue(2, c->KeptAddr());
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSetMotionParam(const char* szDevIDNO, int nChannel, const void* pParam, void* pUsr,
                                           FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // The channel sits between identity and parameters: 32 + 4 + 44 = 80. pParam must have 44
    // readable bytes or be null.
    auto c = Record(10, 2, 21, szDevIDNO, pParam, 44, 36, 80);
    PutU32(c->At(32), uint32_t(nChannel));
    c->SetValue(1, nChannel);
    c->SetValue(2, reinterpret_cast<intptr_t>(c->At(36)));
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCReadNetFlowStatistics(const char* szDevIDNO, void* pUsr, FUNMngMsgCB pfnCB,
                                                  PLATLINK_HANDLE* pHandle) {
    auto c = std::make_shared<CIMngCmdRead>(11, 6, 38, szDevIDNO, 32, 108);
    c->SetValue(1, c->KeptAddr());
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSetNetFlowParam(const char* szDevIDNO, const void* pParam, void* pUsr, FUNMngMsgCB pfnCB,
                                            PLATLINK_HANDLE* pHandle) {
    // 32 + 108 = 140. The record has the size of the reply that the statistics read keeps.
    auto c = Record(12, 6, 40, szDevIDNO, pParam, 108, 32, 140);
    c->SetValue(1, reinterpret_cast<intptr_t>(c->At(32)));
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCClearNetFlowStatistics(const char* szDevIDNO, void* pUsr, FUNMngMsgCB pfnCB,
                                                   PLATLINK_HANDLE* pHandle) {
    return SendCmd(Record(13, 6, 27, szDevIDNO, nullptr, 0, 32, 32), pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCAdjustNetFlowStatistics(const char* szDevIDNO, int nValue, void* pUsr, FUNMngMsgCB pfnCB,
                                                    PLATLINK_HANDLE* pHandle) {
    auto c = Record(14, 2, 29, szDevIDNO, nullptr, 0, 32, 36);
    PutU32(c->At(32), uint32_t(nValue));
    c->SetValue(1, nValue);
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSetUsrAlarmShield(const unsigned int* pTypes, int nCount, void* pUsr, FUNMngMsgCB pfnCB,
                                              PLATLINK_HANDLE* pHandle) {
    // A null list is taken as an empty one, and the command is still sent, with a count of 0.
    if (nCount < 0 || !pTypes) nCount = 0;
    // 4 + 4 * 352 = 1412, which is exactly kMngBodyMax (1460 - 48). One more entry would not fit.
    // Entries past the limit are left out without an error.
    if (nCount > 352) nCount = 352;  // what the packet holds
    auto c = Record(15, 6, 1, nullptr, nullptr, 0, 0, 4 + 4 * size_t(nCount));
    PutU32(c->At(0), uint32_t(nCount));
    for (int i = 0; i < nCount; ++i) PutU32(c->At(4 + 4 * size_t(i)), pTypes[i]);
    c->SetRetry(1);
    // With a count of 0 the body ends at 4, so this address has nothing behind it. The receiver
    // has to look at the count in the next value first.
    c->SetValue(1, reinterpret_cast<intptr_t>(c->At(4)));
    c->SetValue(2, nCount);
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCAddMapMarker(const void* pMarker, void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle) {
    auto c = Record(16, 6, 19, nullptr, pMarker, 672, 0, 672);
    // The second message value becomes the first u32 of the reply, beside the address of the sent
    // record in the first.
    c->KeepU32();
    c->SetValue(1, reinterpret_cast<intptr_t>(c->At(0)));
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCDelMapMarker(int nMarkerID, void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // Only the first four of the eight bytes are written; the rest stay zero.
    auto c = Record(17, 6, 23, nullptr, nullptr, 0, 0, 8);
    PutU32(c->At(0), uint32_t(nMarkerID));
    c->SetValue(1, nMarkerID);
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSendDispatchCommand(const char* szDevIDNO, const void* pRecord, void* pUsr,
                                                FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle) {
    auto c = Record(18, 2, 34, szDevIDNO, pRecord, 308, 32, 340);
    c->SetValue(1, reinterpret_cast<intptr_t>(c->At(32)));
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCAddMapMarkerInfo(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB,
                                             PLATLINK_HANDLE* pHandle) {
    auto c = Record(19, 6, 29, nullptr, pRecord, 36, 0, 36);
    c->KeepU32();
    c->SetValue(1, reinterpret_cast<intptr_t>(c->At(0)));
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSetUsrMapConfig(const void* pConfig, void* pUsr, FUNMngMsgCB pfnCB,
                                            PLATLINK_HANDLE* pHandle) {
    auto c = Record(20, 6, 34, nullptr, pConfig, 144, 0, 144);
    c->SetRetry(1);
    c->SetValue(1, reinterpret_cast<intptr_t>(c->At(0)));
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCTransparentPortData(const char* szDevIDNO, int nValue, const void* pData, int nLen,
                                                void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle) {
    if (nLen < 0 || !pData) nLen = 0;
    if (nLen > 256) {
        // SendCmd, which normally clears the handle, is not reached on this path.
        if (pHandle) *pHandle = 0;
        return 1;  // the field holds 256 bytes: data is never cut
    }
    // The data field always takes 256 bytes, from 36 to 291, however short the data is. The length
    // therefore stands at a fixed place, 292.
    auto c = Record(24, 2, 36, szDevIDNO, pData, size_t(nLen), 36, 296);
    PutU32(c->At(32), uint32_t(nValue));
    PutU32(c->At(292), uint32_t(nLen));
    // This is the start of the whole body, so the receiver finds the identity at 0, the value at
    // 32, the data at 36 and the length at 292.
    c->SetValue(1, reinterpret_cast<intptr_t>(c->At(0)));
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCTransparentConfig(const char* szDevIDNO, int nValue, const void* pRequest, void* pUsr,
                                              FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // Identity, value and request take 32 + 4 + 1028 = 1064 bytes. The last four of the 1068 stay
    // zero.
    auto c = std::make_shared<CIMngCmdRead>(25, 2, 46, szDevIDNO, 1068, 1028);
    c->SetChannel(nValue);
    // 1028 bytes are read whatever the request's real length, so the caller must pass a full-size
    // buffer. Null sends zeros.
    c->SetBytes(36, pRequest, 1028);
    c->SetValue(1, c->KeptAddr());
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCFreePresetGet(const char* szDevIDNO, int nChannel, void* pUsr, FUNMngMsgCB pfnCB,
                                          PLATLINK_HANDLE* pHandle) {
    auto c = std::make_shared<CIMngCmdRead>(26, 2, 48, szDevIDNO, 36, 36);
    c->SetChannel(nChannel);
    c->SetValue(1, c->KeptAddr());  // the kept u32 is the first of the kept reply
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSetVideoColor(const char* szDevIDNO, int nChannel, int n1, int n2, int n3, int n4, int n5,
                                          void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle) {
    auto c = Record(27, 2, 50, szDevIDNO, nullptr, 0, 32, 56);
    const int v[6] = {nChannel, n1, n2, n3, n4, n5};
    // The channel goes to 32 and the five settings to 36 up to 52, so 32 + 6 * 4 = 56 bytes are
    // filled exactly.
    for (int i = 0; i < 6; ++i) PutU32(c->At(32 + 4 * size_t(i)), uint32_t(v[i]));
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCGetVideoColor(const char* szDevIDNO, int nChannel, void* pUsr, FUNMngMsgCB pfnCB,
                                          PLATLINK_HANDLE* pHandle) {
    auto c = std::make_shared<CIMngCmdRead>(28, 2, 52, szDevIDNO, 36, 20);
    c->SetChannel(nChannel);
    c->SetValue(1, c->KeptAddr());
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCGetLastestSnapshot(const char* szDevIDNO, int nChannel, void* pUsr, FUNMngMsgCB pfnCB,
                                               PLATLINK_HANDLE* pHandle) {
    auto c = std::make_shared<CIMngCmdRead>(kMngKindSnapshot, 2, 54, szDevIDNO, 36, 328);
    c->SetChannel(nChannel);
    c->SetValue(1, c->KeptAddr());
    return SendCmd(c, pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSetDevFixGPS(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB, PLATLINK_HANDLE* pHandle) {
    char id[32] = {};
    // The identity is taken from the head of the record. Copying 31 bytes into a zeroed array of
    // 32 leaves a closing zero even when the record's field has none.
    if (pRecord) std::memcpy(id, pRecord, 31);
    return SendCmd(Record(29, 2, 56, id, pRecord, 44, 0, 44), pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCSetDevHandleAlarm(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB,
                                              PLATLINK_HANDLE* pHandle) {
    return SendCmd(Record(31, 6, 70, nullptr, pRecord, 464, 0, 464), pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCAck809Platform(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB,
                                           PLATLINK_HANDLE* pHandle) {
    return SendCmd(Record(32, 7, 2, nullptr, pRecord, 596, 0, 596), pUsr, pfnCB, pHandle);
}
PLATLINK_API int PLATLINK_MCJT809Business(const void* pRecord, void* pUsr, FUNMngMsgCB pfnCB,
                                          PLATLINK_HANDLE* pHandle) {
    auto c = Record(33, 7, 4, nullptr, pRecord, 580, 0, 580);
    // Sets a limit on the whole wait, counted from the first send, so resending does not extend
    // it. The other commands in these exports keep the default of 0.
    c->SetAnswerWithin(GetTimings().mngBusinessAnswerMs);
    return SendCmd(c, pUsr, pfnCB, pHandle);
}

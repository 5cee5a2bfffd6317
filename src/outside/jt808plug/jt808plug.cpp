/*
 * Lets a host prepare, open, fit and close Qt windows that each send JT/T 808 commands to one
 * terminal. CP808_Msg gathers data in g_pending and the next Dll_CreateWindow takes it over, so
 * the data must arrive first. A Jt808Window picks its controls by type, builds the body in Send
 * and hands it to the platform client with its numeric id. The reply is queued to the GUI thread
 * and finds its window through g_windows, or is dropped when that window has gone. The shared
 * globals have no lock, so the exported calls belong on the GUI thread.
 */
#include "outside/jt808plug/jt808plug.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "outside/jt808plug/jt808_body.h"
#include "platlink/platlink.h"
#include "port/ui/portui.h"

namespace {

// kAlarmBytes is both the amount copied from the host and the size the window constructor tests
// for; kWideChars bounds the scan of a host text that has no terminator.
constexpr size_t kAlarmBytes = 748, kWideChars = 260;

// What the host handed over before the window is made.
struct Pending {
    int vehicleId = 0;
    std::u16string text, user;
    std::vector<uint8_t> alarm;  // empty: none
};
// Filled piece by piece by CP808_Msg and emptied by each Dll_CreateWindow, so nothing carries over
// from one window to the next.
Pending g_pending;
std::map<QString, QString> g_texts;  // the language file's texts over the built-in ones
int g_readyDelayMs = 0;

// Texts are looked up when a label is set, so a later Dll_SetLangPath does not change labels
// already on screen. A key the language file lacks falls back to the English text.
QString T(const char* key, const char* english) {
    const auto it = g_texts.find(QLatin1String(key));
    return it != g_texts.end() ? it->second : QString::fromUtf8(english);
}

// Reads wide text up to its zero or kWideChars characters, whichever comes first; a null pointer
// gives an empty string.
std::u16string WideIn(intptr_t data) {
    std::u16string out;
    const auto* w = reinterpret_cast<const wchar_t*>(data);
    for (size_t i = 0; w && i < kWideChars && w[i]; ++i) {
        const char32_t c = char32_t(w[i]);
        // A character above 0xFFFF needs two UTF-16 units. For U+1F600 the offset is 0xF600: its
        // upper part 0x3D gives 0xD83D, its low ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3ff)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

// Reads a fixed-width field that is zero-terminated only when the text is shorter than the field;
// a full field yields all `width` bytes.
std::string FieldText(const uint8_t* p, size_t width) {
    const void* nul = std::memchr(p, 0, width);
    return std::string(reinterpret_cast<const char*>(p), nul ? static_cast<const uint8_t*>(nul) - p : width);
}

// The terminal behind a vehicle id: the vehicle's main device.
std::string DeviceOfVehicle(int vehicleId) {
    // Each lookup runs only if the one before it found something. An id of 0 or below, or a
    // vehicle without a device, ends as an empty string, which the window shows as no known
    // terminal.
    FleetHandle v = vehicleId > 0 ? COMMONMGRVEHI_FindDvsDeviceByID(vehicleId) : FleetHandle{};
    FleetHandle d = v ? COMMONVEHICLE_GetDevInfo(v, 1) : FleetHandle{};
    const char* idno = d ? COMMONDEV_GetIDNOForChar(d) : nullptr;
    return idno ? std::string(idno) : std::string();
}

class Jt808Window;
// Open windows by handle. Handles count up from 1 and are not reused, so 0 can mean no window and
// a late reply cannot reach a newer window by mistake.
std::map<uint64_t, Jt808Window*> g_windows;
uint64_t g_nextWindow = 1;

class Jt808Window : public QWidget {
public:
    Jt808Window(int type, port::HWND host, QWidget* parent, Pending data)
        : QWidget(parent), type_(type), host_(host), data_(std::move(data)) {
        // An alarm record names its own terminal in its first 32 bytes and wins over the vehicle
        // id. The vehicle is looked up only when no record was handed over.
        device_ = data_.alarm.size() == kAlarmBytes ? FieldText(data_.alarm.data(), 32) : DeviceOfVehicle(data_.vehicleId);
        auto* box = new QVBoxLayout(this);
        auto* target = new QLabel(T("terminal", "Terminal:") + u' ' + QString::fromStdString(device_), this);
        target->setObjectName(QStringLiteral("terminal"));
        box->addWidget(target);
        if (type == 11 || type == 12) BuildText(box);
        if (type == 19) BuildControl(box);
        if (type == 35) BuildReport(box);
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("status"));
        send_ = new QPushButton(T("send", "Send"), this);
        send_->setObjectName(QStringLiteral("send"));
        auto* row = new QHBoxLayout;
        row->addWidget(status_, 1);
        row->addWidget(send_);
        box->addLayout(row);
        connect(send_, &QPushButton::clicked, this, [this] { Send(); });
        // Without a terminal there is nowhere to send to, so the button stays off for the life of
        // the window.
        if (device_.empty()) {
            send_->setEnabled(false);
            status_->setText(T("no_terminal", "No terminal is known for this window."));
        }
    }
    // The entry is removed here rather than in Dll_DestroyWindow because Qt also deletes the
    // window when its parent goes. The search is by pointer, so it works whichever way the window
    // ends.
    ~Jt808Window() override {
        for (auto it = g_windows.begin(); it != g_windows.end();)
            it = it->second == this ? g_windows.erase(it) : std::next(it);
    }

    // Runs on the GUI thread, either from a queued platform reply or directly from Send when the
    // call itself failed. The button comes back in both cases so that the user can try again.
    void OnReply(int result) {
        send_->setEnabled(true);
        if (result != 0) {
            status_->setText(T("failed", "The terminal did not take the command (%1).").arg(result));
            return;
        }
        status_->setText(T("done", "The terminal took the command."));
        // Only the alarm windows report to the host, and only when an alarm record was handed
        // over; without one there is no alarm to mark as processed.
        if ((type_ == 11 || type_ == 35) && !data_.alarm.empty())
            port::SendMessage(host_, JT808PLUG_WM_RESULT, 0, 1);  // bit 0: processed
    }

    uint64_t id = 0;

private:
    void BuildText(QVBoxLayout* box) {
        if (type_ == 11 && !data_.text.empty())
            box->addWidget(new QLabel(T("alarm", "Alarm:") + u' ' + QString::fromStdU16String(data_.text), this));
        text_ = new QPlainTextEdit(this);
        text_->setObjectName(QStringLiteral("text"));
        box->addWidget(text_, 1);
        const struct {
            uint8_t bit;
            const char* key;
            const char* english;
        } flags[] = {{jt808::kTextEmergency, "emergency", "Emergency"},
                     {jt808::kTextDisplay, "display", "Show on the terminal"},
                     {jt808::kTextSpeak, "speak", "Read aloud"},
                     {jt808::kTextAdvert, "advert", "Advertising screen"}};
        auto* row = new QHBoxLayout;
        for (const auto& f : flags) {
            auto* c = new QCheckBox(T(f.key, f.english), this);
            c->setObjectName(QString::fromLatin1(f.key));
            // Showing on the terminal is the only flag set at the start. Each box carries its bit
            // as a property, so Send can build the flag byte without a second table.
            c->setChecked(f.bit == jt808::kTextDisplay);
            c->setProperty("bit", int(f.bit));
            textFlags_.push_back(c);
            row->addWidget(c);
        }
        box->addLayout(row);
    }
    void BuildControl(QVBoxLayout* box) {
        lock_ = new QRadioButton(T("lock", "Lock the doors"), this);
        lock_->setObjectName(QStringLiteral("lock"));
        auto* unlock = new QRadioButton(T("unlock", "Unlock the doors"), this);
        unlock->setObjectName(QStringLiteral("unlock"));
        // Radio buttons under one parent exclude each other, so Send needs to read only lock_: not
        // checked means unlock.
        lock_->setChecked(true);
        box->addWidget(lock_);
        box->addWidget(unlock);
        box->addStretch(1);
    }
    void BuildReport(QVBoxLayout* box) {
        auto* form = new QFormLayout;
        serial_ = new QSpinBox(this);
        serial_->setObjectName(QStringLiteral("serial"));
        // The range is that of a 16-bit WORD, so the cast to uint16_t in Send loses nothing.
        serial_->setRange(0, 65535);
        form->addRow(T("serial", "Alarm serial number (0: all)"), serial_);
        box->addLayout(form);
        // The bit numbers are those in kConfirmableAlarms. A kind added here alone would be
        // dropped again by AlarmConfirmBody, so both lists must change together.
        const struct {
            int bit;
            const char* key;
            const char* english;
        } kinds[] = {{0, "a0", "Emergency alarm"},          {3, "a3", "Danger warning"},
                     {20, "a20", "Entering or leaving an area"}, {21, "a21", "Entering or leaving a route"},
                     {22, "a22", "Route driving time"},     {27, "a27", "Illegal ignition"},
                     {28, "a28", "Illegal displacement"}};
        for (const auto& k : kinds) {
            auto* c = new QCheckBox(T(k.key, k.english), this);
            c->setObjectName(QString::fromLatin1(k.key));
            c->setProperty("bit", k.bit);
            alarmKinds_.push_back(c);
            box->addWidget(c);
        }
    }

    // Validates the input of the window's type, builds the body and starts the command. Each
    // refusal returns before the button is disabled, so the user can correct the input and send
    // again.
    void Send() {
        std::vector<uint8_t> body;
        uint16_t message = 0;
        if (type_ == 11 || type_ == 12) {
            const QString text = text_->toPlainText();
            // Trimming serves only this test for blank input; the text goes out with its outer
            // spaces.
            if (text.trimmed().isEmpty()) {
                status_->setText(T("empty", "Enter the text first."));
                return;
            }
            // a text is sent whole and as typed or not at all
            if (std::string gbk; !jt808::ToGbkExact(text.toStdU16String(), gbk)) {
                status_->setText(T("not_exact", "The text holds a character a terminal cannot show. Nothing was sent."));
                return;
            }
            // The limit counts GBK bytes, not characters: 127 Chinese characters at two bytes each
            // take 254 and fit, 128 take 256 and are refused.
            if (size_t bytes = 0; !jt808::TextFits(text.toStdU16String(), &bytes)) {
                status_->setText(T("too_long", "The text takes %1 bytes; a terminal takes at most %2. Nothing was sent.")
                                     .arg(bytes)
                                     .arg(jt808::kMaxTextBytes));
                return;
            }
            // The checked bits are combined with OR: emergency 0x01 and display 0x04 give 0x05.
            uint8_t flag = 0;
            for (QCheckBox* c : textFlags_)
                if (c->isChecked()) flag |= uint8_t(c->property("bit").toInt());
            body = jt808::TextMessageBody(flag, text.toStdU16String());
            message = jt808::kMsgTextMessage;
        } else if (type_ == 19) {
            body = jt808::VehicleControlBody(lock_->isChecked());
            message = jt808::kMsgVehicleControl;
        } else {
            uint32_t types = 0;
            // Here the property is a bit number, not a mask as for the text flags: bits 0 and 3
            // give 0x01 | 0x08 = 0x09.
            for (QCheckBox* c : alarmKinds_)
                if (c->isChecked()) types |= 1u << c->property("bit").toInt();
            if (types == 0) {
                status_->setText(T("no_kind", "Choose the alarms to confirm."));
                return;
            }
            body = jt808::AlarmConfirmBody(uint16_t(serial_->value()), types);
            message = jt808::kMsgAlarmConfirm;
        }
        // Stays off until OnReply, so a second click cannot send the command again while the first
        // is under way.
        send_->setEnabled(false);
        status_->setText(T("sending", "Sending..."));
        // The id travels as the user value instead of `this`, because the window may be destroyed
        // before the reply arrives.
        const int r = PLATLINK_MCTransparentPortData(device_.c_str(), message, body.data(), int(body.size()),
                                                     reinterpret_cast<void*>(uintptr_t(id)), &OnPlatformReply,
                                                     nullptr);
        // A nonzero result means the command was not started, so the failure is shown at once
        // instead of waiting for a reply.
        if (r != 0) OnReply(r);
    }

    // The platform client's thread: the reply goes to the GUI thread, where the
    // window is looked up again (it may be gone).
    static void OnPlatformReply(PLATLINK_MngMsg* msg, void* user) {
        // The result is read before the message is released. A missing message counts as failure
        // -1.
        const int result = msg ? msg->nResult : -1;
        if (msg) PLATLINK_MCReleaseMsg(msg);
        const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(user));
        QMetaObject::invokeMethod(
            qApp,
            [id, result] {
                const auto it = g_windows.find(id);
                if (it != g_windows.end()) it->second->OnReply(result);
            },
            Qt::QueuedConnection);
    }

    int type_;
    port::HWND host_;
    Pending data_;
    std::string device_;
    QLabel* status_ = nullptr;
    QPushButton* send_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    std::vector<QCheckBox*> textFlags_, alarmKinds_;
    QRadioButton* lock_ = nullptr;
    QSpinBox* serial_ = nullptr;
};

Jt808Window* Find(uint64_t window) {
    const auto it = g_windows.find(window);
    return it == g_windows.end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

int32_t Dll_GetWindowHeight(const int32_t* type) { return type ? jt808::WindowHeight(*type) : 0; }
int32_t Dll_GetWindowWidth(const int32_t* type) { return type ? jt808::WindowWidth(*type) : 0; }

int32_t Dll_SetLangPath(const wchar_t* path) {
    // The old texts go first, so a null path or a file that cannot be opened leaves the built-in
    // English ones in use.
    g_texts.clear();
    if (!path) return 1;
    QFile f(QString::fromStdU16String(WideIn(reinterpret_cast<intptr_t>(path))));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return 1;
    // "key=text" lines; anything else is skipped
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Splits at the first '=', so "a=b=c" gives key "a" and text "b=c". Lines that start with
        // ';' or have no key before the '=' are skipped.
        if (eq > 0 && !line.startsWith(u';')) g_texts[line.left(eq)] = line.mid(eq + 1);
    }
    return 0;
}

// Stores what the next window needs and returns 0 for a known message, 1 for an unknown one. Texts
// and the alarm record are copied, so the host may free its buffers after the call.
int32_t CP808_Msg(int32_t message, intptr_t value, intptr_t data) {
    switch (message) {
        case JT808PLUG_MSG_VEHICLE: g_pending.vehicleId = data ? *reinterpret_cast<const int*>(data) : 0; return 0;
        case JT808PLUG_MSG_TEXT: g_pending.text = WideIn(data); return 0;
        case JT808PLUG_MSG_USER: g_pending.user = WideIn(data); return 0;
        case JT808PLUG_MSG_ALARM:
            if (data) {
                const auto* p = reinterpret_cast<const uint8_t*>(data);
                // Reads exactly kAlarmBytes from the host's pointer, so its buffer must be at
                // least that long.
                g_pending.alarm.assign(p, p + kAlarmBytes);
            } else {
                g_pending.alarm.clear();
            }
            return 0;
        case JT808PLUG_MSG_INFO:
        case JT808PLUG_MSG_TREE: return 0;  // used by windows not made here
        case JT808PLUG_MSG_READY: {
            auto fn = reinterpret_cast<JT808PLUG_ReadyFn>(data);
            void* host = reinterpret_cast<void*>(value);
            if (!fn || g_readyDelayMs < 0) return 0;
            // The timer fires from the event loop even at a delay of 0, so the host's callback
            // runs after CP808_Msg has returned.
            QTimer::singleShot(g_readyDelayMs, qApp, [fn, host] { fn(host, 0); });
            return 0;
        }
        default: return 1;
    }
}

int32_t Dll_CreateWindow(uint32_t parent, uint64_t* window, int32_t type) {
    if (window) *window = 0;
    // Taken before the checks below, so a refused window also uses up the pending data and cannot
    // leave it for the next one.
    Pending data = std::move(g_pending);
    g_pending = Pending{};
    portui::CWnd* host = portui::CWnd::FromHandle(parent);
    if (!window || !jt808::IsWindowTypeMade(type) || !host || !host->widget()) return 1;
    // the host is the dialog that holds the parent frame
    portui::CWnd* owner = host->GetParent() ? host->GetParent() : host;
    auto* w = new Jt808Window(type, owner->m_hWnd, host->widget(), std::move(data));
    // The id is set after the constructor but before control returns to the event loop, so no
    // click can reach Send while it is still 0.
    w->id = g_nextWindow++;
    g_windows[w->id] = w;
    w->show();
    *window = w->id;
    return 0;
}

int32_t Dll_MoveWindow(uint64_t window) {
    Jt808Window* w = Find(window);
    if (!w || !w->parentWidget()) return 1;
    w->setGeometry(w->parentWidget()->rect());
    return 0;
}

int32_t Dll_DestroyWindow(uint64_t window) {
    Jt808Window* w = Find(window);
    if (!w) return 1;
    // The destructor takes the window out of g_windows, so the same handle gives 1 on a second
    // call.
    delete w;
    return 0;
}

void JT808PLUG_SetReadyDelayMs(int32_t ms) { g_readyDelayMs = ms; }

}

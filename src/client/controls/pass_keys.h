#pragma once
// Esc and Enter passed on to the dialogs. The program's key filter takes Esc (it
// leaves full screen) and keeps both keys from closing a dialog or pressing its
// default button; a window that answers the keys itself (the message tip, the
// channel-group editor, the vehicle-control confirmation) holds them passed on while
// it is open. Holds nest: a message tip shown over the editor and closed again leaves
// the editor's keys passed on.
namespace fdclient {

class CPassKeysHold {
public:
    CPassKeysHold(bool esc, bool enter);
    ~CPassKeysHold();
    CPassKeysHold(const CPassKeysHold&) = delete;
    CPassKeysHold& operator=(const CPassKeysHold&) = delete;

private:
    bool esc_, enter_;
};

// True while some hold passes the key on.
bool PassEsc();
bool PassEnter();

}  // namespace fdclient

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The demo host's 5250 panels and what it does with the records a terminal sends back: the sign-on
// panel, the main menu, a list paged with Roll up and Roll down, and the sign-off. Each panel is
// a Clear unit, a Write to display of SBA, SF and text, and a Read MDT fields, in one put/get
// record (RFC 1205 section 4); errors go out as Write error code and a read, as IBM i sends them.
namespace demohost::tn5250 {

struct Record; // tn5250_host.h

// CCSID 37 for the printable ASCII characters the panels use and the terminal may type; any
// other EBCDIC byte reads as '?'. With CCSID 285 or 1146 (the United Kingdom, and the same with
// the euro) chosen, the four of them those pages place elsewhere ($ [ ^ ~) move there.
std::string toEbcdic(std::string_view ascii);
std::string fromEbcdic(std::string_view ebcdic);

// The code page this host writes its panels in: 37 (the default), 285 or 1146; false for another.
// In 285 and 1146 the main menu shows a line of the currency signs the page has beyond ASCII, as
// the page's own bytes: 5B (the pound sign in both) and 9F (the euro sign in 1146, the currency
// sign in 285).
bool setCodePage(int ccsid);
int codePage();

// An input field: row and column of its first data position (the attribute is one to the left),
// 1-based, as an inbound record names it.
struct InputField {
    int row = 0;
    int col = 0;
    int length = 0;
    uint16_t ffw = 0;
    unsigned char attribute = 0;
};

class Session {
public:
    enum class Panel { Query, SignOn, Menu, List, SignedOff, WideList };

    explicit Session(std::string displayName) : display_(std::move(displayName)) {}

    // The terminal named a display that also shows 27 x 132 (IBM-3477-FC): the menu offers a wide
    // list, shown after Clear unit alternate.
    void setWideScreen(bool wide) { wideScreen_ = wide; }
    static constexpr const char* WideTerminalType = "IBM-3477-FC";

    // The first record after the negotiation: the Query (RFC 1205 section 4.1).
    std::string start();

    struct Reply {
        std::string bytes;              // framed records to send
        bool close = false;             // send them, then end the connection (the job ended)
        std::vector<std::string> notes; // for the log
    };
    // One inbound record, un-framed.
    Reply receive(std::string_view record);

    Panel panel() const { return panel_; }
    const std::vector<InputField>& fields() const { return fields_; }

    static constexpr int Rows = 24, Cols = 80;
    static constexpr int WideRows = 27, WideCols = 132;
    static constexpr int ListRows = 45, PageRows = 15;

private:
    void queryReply(unsigned char opcode, std::string_view data, Reply& reply);
    void aid(unsigned char aidCode, Reply& reply);
    void signOnEnter(Reply& reply);
    void menuEnter(Reply& reply);

    void showSignOn(const std::string& message, Reply& reply);
    void showMenu(Reply& reply);
    void showList(Reply& reply);
    void showWideList(Reply& reply);
    void rewriteListPage(Reply& reply);
    std::string listPage() const;
    void queryReplyNotValid(const std::string& problem, Reply& reply);
    void signOff(Reply& reply);
    void error(const std::string& message, Reply& reply);
    void reinvite(Reply& reply);
    void malformed(const std::string& reason, Reply& reply);

    // Checks and takes the fields of an AID record; the reason when they are not valid.
    std::string takeFields(std::string_view data, bool aidSendsFields);
    std::string value(size_t field) const;

    // Pop-ups over a panel: the help window (F1 or Help on the menu), the Attention window and the
    // System request line. Each saves the screen first and restores it when it ends, so the panel
    // under it comes back whole (RFC 1205 section 4.3).
    enum class Overlay { None, HelpWindow, AttentionWindow, SystemRequestLine };
    enum class Await { Nothing, CancelInvite, SavedScreen };
    bool overlayRecord(const Record& record, Reply& reply);
    void startOverlay(Overlay overlay, bool cancelInviteFirst, Reply& reply);
    void showOverlay(Reply& reply);
    void overlayAid(unsigned char aidCode, Reply& reply);
    void systemRequestOption(Reply& reply);
    void endOverlay(const std::string& message, Reply& reply);
    void menuMessage(bool lightOn, Reply& reply);
    void printed(Reply& reply);
    Overlay overlay_ = Overlay::None;
    Overlay pendingOverlay_ = Overlay::None;
    Await await_ = Await::Nothing;
    std::string savedScreen_; // the terminal's saved screen, from its 04 12 on, sent back as it is
    std::vector<InputField> savedFields_;
    std::vector<std::string> savedValues_;

    std::string display_;
    bool wideScreen_ = false;
    Panel panel_ = Panel::Query;
    std::vector<InputField> fields_;
    std::vector<std::string> values_; // what each field of fields_ holds, as far as the host knows
    std::string user_;
    int page_ = 0;
};

} // namespace demohost::tn5250

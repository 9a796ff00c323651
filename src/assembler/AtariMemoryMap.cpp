/*
 * Supplies a fixed symbol table that pairs Atari names with 16-bit addresses, built once and
 * shared by its callers. The accessor fills the vector on its first call and hands back the same
 * object by const reference afterwards, so a caller can read the pairs but not change them. There
 * is no search here: a caller walks the pairs or builds an index of its own.
 */
#include "assembler/AtariMemoryMap.h"

// The names are views of string literals and the vector is a function-local static, so a caller
// may keep the reference or the views without copying them. A name added here must also have
// static storage, since the table does not own its text.
const std::vector<std::pair<std::string_view, uint16_t>>& QAAtariMemoryMap::entries() {
    // Rows rise by address, and some addresses appear twice because a hardware register can mean
    // one thing when read and another when written: $D20A is both RANDOM and SKREST. A lookup from
    // address to name therefore has to choose, while a name leads to one address. An entry gives a
    // start address and no size, as with the two-byte vector VDSLST at $0200.
    static const std::vector<std::pair<std::string_view, uint16_t>> table = {
        {"LINZBS", 0x0000}, {"CASINI", 0x0002}, {"RAMLO", 0x0004}, {"TRAMSZ", 0x0006}, {"TSTDAT", 0x0007}, {"WARMST", 0x0008},
        {"BOOTQ", 0x0009}, {"DOSVEC", 0x000A}, {"DOSINI", 0x000C}, {"APPMHI", 0x000E}, {"POKMSK", 0x0010}, {"BRKKEY", 0x0011},
        {"RTCLOK", 0x0012}, {"BUFADR", 0x0015}, {"ICCOMT", 0x0017}, {"DTEFIL", 0x001A}, {"ICCMD", 0x001B}, {"DTEFLI", 0x001C},
        {"LBUFF", 0x001D}, {"ATRACT", 0x004D}, {"SSKCTL", 0x004E}, {"LMARGN", 0x0052}, {"RMARGN", 0x0053}, {"ROWCRS", 0x0054},
        {"COLCRS", 0x0055}, {"DINDEX", 0x0057}, {"SAVMSC", 0x0058}, {"OLDROW", 0x005A}, {"OLDCOL", 0x005B}, {"OLDCHR", 0x005D},
        {"OLDADR", 0x005E}, {"LOGCOL", 0x0063}, {"FR0", 0x00D4}, {"FR1", 0x00E0}, {"CIX", 0x00F2}, {"INBUFF", 0x00F3},
        {"FLPTR", 0x00FC}, {"VDSLST", 0x0200}, {"VPRCED", 0x0202}, {"VINTER", 0x0204}, {"VBREAK", 0x0206}, {"VKEYBD", 0x0208},
        {"VSERIN", 0x020A}, {"VSEROC", 0x020C}, {"VTIMR1", 0x0210}, {"VTIMR2", 0x0212}, {"VTIMR4", 0x0214}, {"VIMIRQ", 0x0216},
        {"CDTMV1", 0x0218}, {"CDTMV2", 0x021A}, {"CDTMV3", 0x021C}, {"CDTMV4", 0x021E}, {"CDTMV5", 0x0220}, {"SDMCTL", 0x022F},
        {"SDLSTL", 0x0230}, {"SDLSTH", 0x0231}, {"LPENH", 0x0234}, {"LPENV", 0x0235}, {"TXTROW", 0x0290}, {"TXTCOL", 0x0291},
        {"PCOLR0", 0x02C0}, {"PCOLR1", 0x02C1}, {"PCOLR2", 0x02C2}, {"PCOLR3", 0x02C3}, {"COLOR0", 0x02C4}, {"COLOR1", 0x02C5},
        {"COLOR2", 0x02C6}, {"COLOR3", 0x02C7}, {"COLOR4", 0x02C8}, {"RUNAD", 0x02E0}, {"INITAD", 0x02E2}, {"CHBAS", 0x02F4},
        {"ATACHR", 0x02FB}, {"CH", 0x02FC}, {"FILDAT", 0x02FD}, {"DSPFLG", 0x02FE}, {"SSFLAG", 0x02FF}, {"HPOSP0", 0xD000},
        {"HPOSP1", 0xD001}, {"HPOSP2", 0xD002}, {"HPOSP3", 0xD003}, {"HPOSM0", 0xD004}, {"HPOSM1", 0xD005}, {"HPOSM2", 0xD006},
        {"HPOSM3", 0xD007}, {"SIZEP0", 0xD008}, {"SIZEP1", 0xD009}, {"SIZEP2", 0xD00A}, {"SIZEP3", 0xD00B}, {"SIZEM", 0xD00C},
        {"GRAFP0", 0xD00D}, {"GRAFP1", 0xD00E}, {"GRAFP2", 0xD00F}, {"GRAFP3", 0xD010}, {"GRAFM", 0xD011}, {"COLPM0", 0xD012},
        {"COLPM1", 0xD013}, {"COLPM2", 0xD014}, {"COLPM3", 0xD015}, {"COLPF0", 0xD016}, {"COLPF1", 0xD017}, {"COLPF2", 0xD018},
        {"COLPF3", 0xD019}, {"COLBK", 0xD01A}, {"PRIOR", 0xD01B}, {"GRACTL", 0xD01D}, {"HITCLR", 0xD01E}, {"CONSOL", 0xD01F},
        {"AUDF1", 0xD200}, {"AUDC1", 0xD201}, {"AUDF2", 0xD202}, {"AUDC2", 0xD203}, {"AUDF3", 0xD204}, {"AUDC3", 0xD205},
        {"AUDF4", 0xD206}, {"AUDC4", 0xD207}, {"AUDCTL", 0xD208}, {"KBCODE", 0xD209}, {"STIMER", 0xD209}, {"RANDOM", 0xD20A},
        {"SKREST", 0xD20A}, {"POTGO", 0xD20B}, {"SERIN", 0xD20D}, {"SEROUT", 0xD20D}, {"IRQEN", 0xD20E}, {"IRQST", 0xD20E},
        {"SKCTL", 0xD20F}, {"SKSTAT", 0xD20F}, {"PORTA", 0xD300}, {"PORTB", 0xD301}, {"PACTL", 0xD302}, {"PBCTL", 0xD303},
        {"DMACTL", 0xD400}, {"CHACTL", 0xD401}, {"DLISTL", 0xD402}, {"DLISTH", 0xD403}, {"HSCROL", 0xD404}, {"VSCROL", 0xD405},
        {"PMBASE", 0xD407}, {"CHBASE", 0xD409}, {"WSYNC", 0xD40A}, {"VCOUNT", 0xD40B}, {"PENH", 0xD40C}, {"PENV", 0xD40D},
        {"NMIEN", 0xD40E}, {"NMIRES", 0xD40F}, {"NMIST", 0xD40F},
    };
    return table;
}

// skipIntroPatch.
#include "app/skip_intro.h"

// The hook runs just before the site; it patches only when the expected word is there, so a word
// that differs is left unchanged.
void installSkipIntro(psx::Platform& machine, const psx::GameRelease& release) {
    const u32 site = release.skipIntroSite;
    machine.addHook(site - 4, [site](psx::Platform& m) {
        if (m.read32(site) == 0x3404003C) m.write32(site, 0x34040002);
    });
}

// The text of "--help": the usage line and every option.
#include "app/command_line.h"

// The help is one fixed text rather than one built from the option table, so adding, renaming or
// dropping an entry in kOptions means editing the list below by hand to keep the two in step.
std::string helpText() {
    // kUsageText + 1 is pointer arithmetic that skips its first character, the leading line break,
    // so the help starts directly with "usage: zt2_play ...". The same constant printed after the
    // missing-files message keeps that break.
    std::string text = kUsageText + 1;  // without the line break that separates it from a message
    // The raw literal keeps the layout and the quotes exactly as typed. Its first line break ends
    // the usage line, and the empty line after it leaves one blank line before the description.
    // The option names are padded so their descriptions line up in one column.
    text += R"(

The game folder holds the files of your own disc (KBNA_468.21 or KBNE_735.08, SYSTEM.CNF and the
S0-S3 folders); without one the program looks in 'data' and 'data-pal' beside it. A disc image
(.cue, .bin, .iso, .img) as the first argument is imported first. Without options the start
menu opens; zt2.cfg beside the program holds the settings (README.md describes them).

Game files and hardware:
  --game <folder>            look for the game files only in this folder
  --import <disc image>      import the disc image, then start
  --mod <folder>             a mod folder over the game files (repeatable)
  --card <file>              memory card file (default memcard0.mcr beside the program)
  --ram-mb <size>            emulated RAM in MiB (2 to 16)
  --native                   run the American release's translated code, when built in
  --interp                   run the interpreter even with --native
Picture:
  --scale <factor>           OpenGL picture scale (1: the software picture)
  --window <width>x<height>  window size (default 960x720)
  --textures smooth|sharp    smoothed or sharp textures
  --smooth                   in-between pictures on for this run
Start and online play:
  --no-lobby                 start the game without the start menu
  --lobby                    show the start menu even in a scripted run
  --setup                    show the setup screen first
  --setup-only               show the setup screen, then end
  --name <name>              player name
  --online                   go online at once, without the start menu
  --room <name>              room name (goes online)
  --rendezvous <host:port>   rendezvous server (goes online)
  --directory <address>      lobby directory address (goes online; none by default)
  --fake-player [count]      test ghosts in the room
Scripted runs (frames count from the start, or from a loaded state with --rel):
  --hidden                   invisible window, no input; missing game files end the run
  --capture <frame>:<file>   write the picture of that frame as PNG, then end
  --capture-mid              capture an in-between picture
  --smooth-t <0..1>          where that in-between picture lies (default 0.5)
  --window-capture           capture the window's picture
  --capture-after-puppet <frames>  capture no sooner than this after the first puppet
  --record <folder>[:every[:count[:first]]]  write every n-th picture to the folder
  --pace-from <frame>        run unpaced until this frame
  --load-state <file>        load a saved state first
  --rel                      scripted frames count from the loaded state's frame
  --save-state-at <frame>:<file>  save the state at that frame, then end
  --press <first>-<last>:<button>+<button>  hold pad buttons for those frames
  --autostart                hold START at the title
  --poke <frame>:<address>:<value>  set a guest word once (hexadecimal)
  --fake-request <frame>:<level>    ask the level timer for a level once
  --menu-at <frame>          frame from which the --menu-script steps run
  --menu-script <steps>      comma-separated steps for the in-game menu
  --lobby-script <steps>     steps for the start menu
  --lobby-shot <prefix>      file prefix of the start menu's pictures
  --setup-script <steps>     steps for the setup screen
  --setup-shot <prefix>      file prefix of the setup screen's pictures
  -h, --help                 this text

An unknown option or a value that cannot be read is named on standard error and skipped.
Exit codes: 0 done, 1 no window or OpenGL, 2 no usable game files or a scripted run failed,
3 a crash report was written (README.md lists them all).
)";
    // The text ends with the raw literal's final line break, so printing it as is leaves the
    // cursor on a fresh line.
    return text;
}

// quorvelin-maker: the book maker's window for authors who never open a terminal.
//
//   quorvelin-maker [--linux-launcher FILE] [--windows-launcher FILE] [FOLDER]
//
// The launcher images are found as the packer CLI finds them (beside this program, then in
// share/quorvelin of its installation); the options name others (a build tree). FOLDER is
// looked at at once, as if typed in the Book folder box.
#include <cstdio>
#include <string>
#include <vector>

#include "ui/Art.h"
#include "maker/frmMaker.h"
#include "platform/Error.h"
#include "ui/Ui.h"

int main(int argc, char** argv) {
    std::string linuxLauncher, windowsLauncher, folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--linux-launcher" || arg == "--windows-launcher") && i + 1 < argc)
            (arg == "--linux-launcher" ? linuxLauncher : windowsLauncher) = argv[++i];
        else
            folder = arg;
    }

    ui::InitAuto();
    if (ui::CurrentKind() == ui::BackendKind::Headless) {
        std::fprintf(stderr,
                     "quorvelin-maker: no display to show its window on; on a terminal, make "
                     "books with `quorvelin pack`\n");
        return 1;
    }
    ui::SetAppTitle(maker::kAppTitle);

    maker::MakerHooks hooks = maker::DefaultHooks();
    auto find = hooks.FindLauncher;
    hooks.FindLauncher = [=](maker::Target t) {
        const std::string& given = t == maker::Target::Linux ? linuxLauncher : windowsLauncher;
        return given.empty() ? find(t) : given;
    };
    auto* window = new maker::frmMaker(hooks);  // lives until the process ends
    platform::ResumeNext([&] { window->SetIcon(ui::WindowIcon()); });
    window->Show();
    if (!folder.empty()) {
        window->txtFolder.SetText(folder);
        window->ScanFolder();
    }
    ui::RunMessageLoop();
    return 0;
}

#include "ui/save_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <unistd.h>

#include "ui/display_scaling.h"

namespace cohensf2::ui {

namespace {

// Icons and type names from what the folder listing tells (folder or
// file), never from a file's contents. Qt's own provider reads a file to
// guess its type, on the GUI thread for a typed path; reading a pseudo-file
// such as /proc/kmsg can block the program for good.
class ListingOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    // The style's own folder and file icons, as Qt's dialog shows them.
    QIcon icon(const QFileInfo& info) const override { return QFileIconProvider::icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override {
        if (info.isFile()) return QCoreApplication::translate("QAbstractFileIconProvider", "File");
        return QFileIconProvider::type(info);  // folders and drives: no contents read
    }
};

// Qt's own dialog greys "Save" out and ignores Enter for a name longer
// than its folder allows (NAME_MAX), and says nothing. Such a name goes
// through: the save then refuses it aloud ("Cannot create file …"), as it
// refuses every path the system does.
class SaveFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && NameOverItsFoldersLimit(files.constFirst())) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

    // Runs after Qt's own handler of the same signal has set the button.
    void KeepSaveEnabledForANameOverTheLimit() {
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (name == nullptr || buttons == nullptr) return;
        connect(name, &QLineEdit::textChanged, this, [this, buttons] {
            QPushButton* save = buttons->button(QDialogButtonBox::Save);
            const QStringList files = selectedFiles();
            if (save != nullptr && files.size() == 1 && NameOverItsFoldersLimit(files.constFirst())) {
                save->setEnabled(true);
            }
        });
    }

private:
    // Qt's own test: a name, in UTF-16 units, over the folder's limit, for a
    // file that does not exist (an existing one is never refused for it).
    static bool NameOverItsFoldersLimit(const QString& path) {
        const QFileInfo info(path);
        if (info.fileName().isEmpty() || info.exists()) return false;
        const long limit = ::pathconf(QFile::encodeName(info.path()).constData(), _PC_NAME_MAX);
        return limit >= 0 && info.fileName().size() > limit;
    }
};

std::optional<QString> RunQtDialog(QWidget* parent, const SaveDialogRequest& request) {
    // Qt's dialog, native where the desktop provides one. No title: the
    // platform's default for saving. No question before overwriting.
    ListingOnlyIconProvider icons;  // outlives the dialog that uses it
    SaveFileDialog dialog(parent);
    const double scale = parent != nullptr ? UserScaleOf(parent) : 1.0;
    if (scale != 1.0) {
        // Its text at the user's scale, and its size and its columns too,
        // which Qt's own dialog does not take from its text.
        dialog.setFont(UserScaledFont(parent));
        for (QHeaderView* columns : dialog.findChildren<QHeaderView*>()) {
            for (int i = 0; i < columns->count(); ++i) {
                columns->resizeSection(i, static_cast<int>(columns->sectionSize(i) * scale));
            }
        }
    }
    // Never beyond the room a window has on the screen, title bar included;
    // otherwise left at the size Qt gives it.
    QSize size = (QSizeF(dialog.size()) * scale).toSize();
    if (parent != nullptr && parent->screen() != nullptr) size = size.boundedTo(RoomOnScreen(parent).size());
    if (size != dialog.size()) dialog.resize(size);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.name_filters);
    dialog.setDefaultSuffix(request.default_suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The file type reads as stored: "Tekst", not "Tekst (*.txt)".
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setIconProvider(&icons);
    dialog.KeepSaveEnabledForANameOverTheLimit();
    if (!request.proposed_path.isEmpty()) {
        dialog.selectFile(request.proposed_path);
        // Qt's own dialog turns a path whose folder is missing into one
        // relative to where it opens; propose the last path whole.
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(request.proposed_path);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

TSaveDialog::Runner& CurrentRunner() {
    static TSaveDialog::Runner runner = RunQtDialog;
    return runner;
}

}  // namespace

QStringList NameFiltersFrom(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

QString WithDefaultExtension(const QString& path, const QString& extension) {
    const qsizetype name_start = path.lastIndexOf(QLatin1Char('/')) + 1;
    if (extension.isEmpty() || path.indexOf(QLatin1Char('.'), name_start) >= 0) return path;
    return path + QLatin1Char('.') + extension;
}

bool TSaveDialog::Execute(QWidget* parent) {
    const SaveDialogRequest request{FileName, NameFiltersFrom(Filter), DefaultExt};
    const std::optional<QString> chosen = CurrentRunner()(parent, request);
    if (!chosen || chosen->isEmpty()) return false;
    // Any length: the save itself says when the system refuses a path.
    FileName = WithDefaultExtension(*chosen, DefaultExt);
    return true;
}

void TSaveDialog::SetRunner(Runner runner) { CurrentRunner() = runner ? std::move(runner) : Runner(RunQtDialog); }

}  // namespace cohensf2::ui

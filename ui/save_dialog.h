// The table window's save dialog: a stored filter and default extension,
// and the last confirmed path, which the next showing proposes.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace cohensf2::ui {

struct SaveDialogRequest {
    QString proposed_path;     // empty the first time
    QStringList name_filters;  // Qt form: "Tekst (*.txt)"
    QString default_suffix;    // "txt"
};

// "Tekst|*.txt" -> {"Tekst (*.txt)"}: description|pattern pairs.
QStringList NameFiltersFrom(const QString& filter);

// Adds "." + extension to a path whose file name has no extension:
// "/tmp/tabel" -> "/tmp/tabel.txt"; "/tmp/t.rtf" and "/a.b/c.txt" unchanged.
QString WithDefaultExtension(const QString& path, const QString& extension);

class TSaveDialog {
public:
    // Shows the dialog; the chosen path, or nothing when cancelled.
    using Runner = std::function<std::optional<QString>(QWidget* parent, const SaveDialogRequest& request)>;

    QString DefaultExt;
    QString Filter;
    QString FileName;

    // Runs the dialog. True when the user confirmed a path, which is then in
    // FileName (with the default extension added), the full path, which
    // the next showing proposes exactly.
    bool Execute(QWidget* parent);

    // Replaces the real dialog, for tests. An empty runner restores it.
    static void SetRunner(Runner runner);
};

}  // namespace cohensf2::ui

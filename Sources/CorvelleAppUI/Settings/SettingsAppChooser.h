#pragma once

#include "CorvellePlatform/InstalledApplications.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;

namespace corvelle {

class PaintedButton;

// The chooser of applications to exclude: the installed applications (as the desktop's menus
// list them) by name with their icons, a search by name, and several chosen at once (a click or
// Space chooses or unchooses one). "Exclude" (or Return) confirms with at least one chosen;
// "Cancel" (or Escape) gives nothing. Main thread only.
class SettingsAppChooser : public QDialog {
    Q_OBJECT
public:
    explicit SettingsAppChooser(QList<InstalledApplication> applications, QWidget* parent = nullptr);

    // Replaces the applications listed (the chosen ones are dropped). A long list is sorted off
    // the main thread and listed over several turns of the event loop.
    void setApplications(QList<InstalledApplication> applications);
    // The chosen identifiers in the list's order (by name).
    QStringList chosen() const;
    // Shows the applications whose name holds the text, case ignored; chosen ones stay chosen.
    void setSearchText(const QString& text);
    // Chooses or unchooses the application of that identifier.
    void setChosen(const QString& identifier, bool chosen);
    // The identifiers shown now, in order.
    QStringList shown() const;

    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    PaintedButton* excludeButton() const { return exclude_; }
    PaintedButton* cancelButton() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row;
    // The rows by name; any thread.
    static std::vector<Row> sortedRows(const QList<InstalledApplication>& applications);
    void listRows(std::shared_ptr<std::vector<Row>> rows, size_t from, int generation);
    void filter();
    void confirm();

    QLineEdit* search_;
    QListWidget* list_;
    PaintedButton* exclude_;
    PaintedButton* cancel_;
    int generation_ = 0;
};

} // namespace corvelle

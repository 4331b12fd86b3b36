/*
 * Builds the script editor, a sidebar of stored scripts beside a title field, a text area and the
 * action buttons, and moves scripts between these and ScriptStore. m_script is the script on show
 * as it was loaded, while edits live only in the widgets until Save hands them to the save handler
 * or a switch of row stores them. m_scripts is a copy of the store's list, indexed like the
 * sidebar rows. After a change in the store the order is the same throughout: refresh m_scripts,
 * set m_script, then call loadScript for the fields and reloadList for the rows.
 */
#include "windows/ScriptEditorContent.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "windows/CaptionExportDialog.h"
#include "windows/FileDropFilter.h"
#include "windows/ScriptEditorColors.h"
#include "windows/ScriptImportDialog.h"
#include "windows/ScriptEditorText.h"
#include "windows/ScriptEditorTextView.h"
#include "windows/ScriptEditorWindow.h"
#include "windows/ScriptListCell.h"

#include "windows/WindowFonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>

namespace {

const QString cellIdentifier = QStringLiteral("ScriptCell");

constexpr int sidebarWidth = 180;
constexpr int margin = 18;
// Qt's content starts below the title bar, so the rows begin under the sidebar header rather than behind it.
constexpr int listTop = 40;

// The cells draw the highlight themselves; the list paints nothing of its own for a row.
class SilentRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
    // Only the height counts here; a width of 0 asks for no room sideways, where the list has no
    // scroll bar.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {0, ScriptListCell::rowHeight};
    }
};


// Sets all three foreground roles, so the caller need not know which one the widget draws its text
// with. The rest of the widget's palette is kept.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// Blocks in the box's own event loop until it is closed. Only the delete button gives true;
// Cancel, Escape and closing the box all count as a refusal. Delete is also the default button, so
// Return confirms.
bool askWithMessageBox(QWidget* parent, const QString& message, const QString& informativeText)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton* deleteButton = box.addButton(L(L10nKey::dialogDelete), QMessageBox::AcceptRole);
    box.addButton(L(L10nKey::dialogCancel), QMessageBox::RejectRole);
    box.setDefaultButton(deleteButton);
    box.exec();
    return box.clickedButton() == deleteButton;
}

} // namespace

// The widgets must exist before loadScript fills them, and m_script must be set before reloadList,
// which looks for its id to choose the highlighted row. The language signal is connected last,
// when everything retranslate touches has been built.
ScriptEditorContent::ScriptEditorContent(const Script& script, SaveHandler onSave, QWidget* parent)
    : QWidget(parent)
    , m_script(script)
    , m_onSave(std::move(onSave))
    , m_scripts(ScriptStore::shared().scripts())
{
    // Kept as a replaceable handler: deleteClicked asks through whatever is set here and knows
    // nothing of the message box.
    confirmDelete = [this](const QString& message, const QString& informativeText) {
        return askWithMessageBox(this, message, informativeText);
    };
    setupUI();
    resize(680, 520);
    loadScript(m_script);
    reloadList();
    connect(&L10n::shared(), &L10n::languageChanged, this, &ScriptEditorContent::retranslate);
}

void ScriptEditorContent::setupUI()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ScriptEditorColors::white(0.08));
    setPalette(palette);

    const QString violet = ScriptEditorColors::css(ScriptEditorColors::violet());
    const QString field = ScriptEditorColors::css(ScriptEditorColors::white(0.12));
    const QString scrollBars = QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.22); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");

    // Sidebar: its own darker background under the header, the "+" and the rows.
    auto* sidebar = new QWidget(this);
    // No member holds this widget: resizeEvent finds it by this name, so the two strings must
    // match or the background keeps its first height. It is also created before its siblings,
    // which therefore stack above it.
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setAutoFillBackground(true);
    QPalette sidebarPalette = sidebar->palette();
    sidebarPalette.setColor(QPalette::Window, ScriptEditorColors::white(0.06));
    sidebar->setPalette(sidebarPalette);
    sidebar->setGeometry(0, 0, sidebarWidth, height());

    m_scriptList = new QListWidget(this);
    m_scriptList->setObjectName(QStringLiteral("scriptList"));
    m_scriptList->setItemDelegate(new SilentRowDelegate(m_scriptList));
    m_scriptList->setFrameShape(QFrame::NoFrame);
    m_scriptList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scriptList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scriptList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_scriptList->setUniformItemSizes(true);
    m_scriptList->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }")
                                + scrollBars);
    m_scriptList->viewport()->setAutoFillBackground(false);
    // Listens for clicks rather than for changes of the current row, so that the setCurrentRow in
    // reloadList does not lead back into scriptListClicked.
    connect(m_scriptList, &QListWidget::clicked, this,
            [this](const QModelIndex& index) { scriptListClicked(index.row()); });

    m_sidebarHeader = new QLabel(this);
    m_sidebarHeader->setFont(windowSystemFont(11, QFont::DemiBold));
    setTextColor(m_sidebarHeader, ScriptEditorColors::white(1.0, 0.45));

    m_newScriptBtn = new QPushButton(QStringLiteral("+"), this);
    m_newScriptBtn->setFlat(true);
    m_newScriptBtn->setCursor(Qt::PointingHandCursor);
    m_newScriptBtn->setFocusPolicy(Qt::NoFocus);
    m_newScriptBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 4px;"
                                                 " color: rgba(255, 255, 255, 0.5); font-size: 16px; font-weight: 500; }"
                                                 "QPushButton:hover { color: rgba(255, 255, 255, 0.8); }"
                                                 "QPushButton:pressed { color: rgba(255, 255, 255, 0.35); }"));
    connect(m_newScriptBtn, &QPushButton::clicked, this, &ScriptEditorContent::newScriptClicked);

    m_titleField = new QLineEdit(this);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setFont(windowSystemFont(18, QFont::DemiBold));
    m_titleField->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette titlePalette = m_titleField->palette();
    titlePalette.setColor(QPalette::PlaceholderText, ScriptEditorColors::white(1.0, 0.3));
    m_titleField->setPalette(titlePalette);
    m_titleField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; padding: 0 6px;"
                                               " border: 1px solid rgba(255, 255, 255, 0.16); border-radius: 0;"
                                               " selection-background-color: %2; }")
                                    .arg(field, violet));
    // Return in the title field is the Save key, as for a window's default button.
    connect(m_titleField, &QLineEdit::returnPressed, this, &ScriptEditorContent::saveClicked);

    m_textView = new ScriptEditorTextView(this);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setFont(windowSystemFont(14, QFont::Normal));
    m_textView->setUndoRedoEnabled(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_textView->setCaretColor(ScriptEditorColors::violet());
    m_textView->setGutterColor(ScriptEditorColors::white(1.0, 0.3));
    m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none;"
                                             " color: rgba(255, 255, 255, 0.9);"
                                             " selection-background-color: %2; selection-color: white; }")
                                  .arg(field, violet)
                              + scrollBars);
    QPalette textPalette = m_textView->palette();
    textPalette.setColor(QPalette::PlaceholderText, ScriptEditorColors::white(1.0, 0.3));
    m_textView->setPalette(textPalette);
    connect(m_textView, &QPlainTextEdit::textChanged, this, &ScriptEditorContent::updateStats);

    m_statsLabel = new QLabel(this);
    m_statsLabel->setObjectName(QStringLiteral("statsLabel"));
    m_statsLabel->setFont(windowMonospacedFont(11, QFont::Normal));
    setTextColor(m_statsLabel, ScriptEditorColors::white(1.0, 0.35));

    m_rhythmBadge = new QLabel(this);
    m_rhythmBadge->setObjectName(QStringLiteral("rhythmBadge"));
    m_rhythmBadge->setFont(windowMonospacedFont(10, QFont::DemiBold));
    m_rhythmBadge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColor(m_rhythmBadge, ScriptEditorColors::violet());

    m_saveBtn = new QPushButton(this);
    m_saveBtn->setObjectName(QStringLiteral("saveBtn"));
    m_saveBtn->setDefault(true);
    m_saveBtn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                            " border-radius: 6px; font-size: 13px; font-weight: 600; }"
                                            "QPushButton:hover { background: %2; }"
                                            "QPushButton:pressed { background: %3; }")
                                 .arg(violet, ScriptEditorColors::css(ScriptEditorColors::violet().lighter(112)),
                                      ScriptEditorColors::css(ScriptEditorColors::violet().darker(120))));
    connect(m_saveBtn, &QPushButton::clicked, this, &ScriptEditorContent::saveClicked);

    // A template shared by three buttons: %1 is the text colour, %2 the corner radius, %3 the font
    // size and %4 the side padding. Each chained arg() fills the lowest marker left, so the values
    // must come in that order; Cancel's 6, 13 and 2 give radius 6, 13px text and 2px padding.
    const QString plainButton = QStringLiteral(
        "QPushButton { background: rgba(255, 255, 255, 0.14); color: %1; border: none; border-radius: %2px;"
        " font-size: %3px; padding: 0 %4px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 0.2); }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 0.08); }");

    m_cancelBtn = new QPushButton(this);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_cancelBtn->setFont(windowSystemFont(13, QFont::Normal));
    m_cancelBtn->setStyleSheet(plainButton.arg(QStringLiteral("rgba(255, 255, 255, 0.9)")).arg(6).arg(13).arg(2));
    connect(m_cancelBtn, &QPushButton::clicked, this, &ScriptEditorContent::cancelClicked);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape cancels while the focus is on the editor or any of its children, whichever field is
    // being typed in, but not from a widget outside it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ScriptEditorContent::cancelClicked);

    // The system red of a dark appearance.
    m_deleteBtn = new QPushButton(this);
    m_deleteBtn->setObjectName(QStringLiteral("deleteBtn"));
    m_deleteBtn->setFont(windowSystemFont(11, QFont::Normal));
    m_deleteBtn->setStyleSheet(plainButton.arg(QStringLiteral("rgb(255, 69, 58)")).arg(5).arg(11).arg(10));
    connect(m_deleteBtn, &QPushButton::clicked, this, &ScriptEditorContent::deleteClicked);

    m_exportCaptionsBtn = new QPushButton(this);
    m_exportCaptionsBtn->setObjectName(QStringLiteral("exportCaptionsBtn"));
    m_exportCaptionsBtn->setFont(windowSystemFont(11, QFont::Normal));
    m_exportCaptionsBtn->setFocusPolicy(Qt::NoFocus);
    // The extra rule greys the button out when loadScript disables it for a script without rhythm.
    // It stands after the shared rules, so it also wins over hover.
    m_exportCaptionsBtn->setStyleSheet(plainButton.arg(QStringLiteral("rgba(255, 255, 255, 0.85)")).arg(5).arg(11).arg(8)
                                       + QStringLiteral("QPushButton:disabled { color: rgba(255, 255, 255, 0.3);"
                                                        " background: rgba(255, 255, 255, 0.06); }"));
    connect(m_exportCaptionsBtn, &QPushButton::clicked, this, &ScriptEditorContent::exportCaptionsClicked);

    m_importBtn = new QPushButton(this);
    m_importBtn->setObjectName(QStringLiteral("importBtn"));
    m_importBtn->setFlat(true);
    m_importBtn->setCursor(Qt::PointingHandCursor);
    m_importBtn->setFocusPolicy(Qt::NoFocus);
    m_importBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 4px;"
                                              " color: rgba(255, 255, 255, 0.5); font-size: 11px; }"
                                              "QPushButton:hover { color: rgba(255, 255, 255, 0.8); }"
                                              "QPushButton:pressed { color: rgba(255, 255, 255, 0.35); }"));
    connect(m_importBtn, &QPushButton::clicked, this, &ScriptEditorContent::importClicked);

    // Files dropped anywhere on the editor, the text area included, become new scripts.
    const auto dropped = [this](const QStringList& paths) { importFiles(paths); };
    FileDropFilter::install(this, dropped);
    // The text area's viewport receives drag events itself, so it needs a filter of its own
    // besides the editor's.
    FileDropFilter::install(m_textView->viewport(), dropped);

    // Must stay at the end, since it sets texts on widgets created throughout this method. At this
    // point the stats label is still empty, so it stops after the fixed texts.
    retranslate();
}

// Sets the fixed texts, then, once a script is loaded, rebuilds the stats and the badge and lays
// everything out again, because several widths follow their texts. The title and text being edited
// are left alone, so a change of language loses no typing.
void ScriptEditorContent::retranslate()
{
    m_sidebarHeader->setText(L(L10nKey::editorAllScripts));
    m_titleField->setPlaceholderText(L(L10nKey::editorTitlePlaceholder));
    m_textView->setPlaceholderText(L(L10nKey::editorTextPlaceholder));
    m_saveBtn->setText(L(L10nKey::dialogSave));
    m_cancelBtn->setText(L(L10nKey::dialogCancel));
    m_deleteBtn->setText(L(L10nKey::dialogDelete));
    m_exportCaptionsBtn->setText(L(L10nKey::editorExportCaptions));
    m_importBtn->setText(L(L10nKey::editorImportScript));
    if (m_statsLabel->text().isEmpty())
        return;   // not loaded yet: loadScript fills the rest
    updateStats();
    m_rhythmBadge->setText(m_shownHasRhythm ? QStringLiteral("● ") + L(L10nKey::editorHasRhythm) : L(L10nKey::editorNoRhythm));
    resizeEvent(nullptr);
}

// Places every child by hand; there is no layout object. The event is not read, so loadScript and
// retranslate pass null to run the layout again after a text has changed size.
void ScriptEditorContent::resizeEvent(QResizeEvent*)
{
    const int w = width(), h = height();
    if (QWidget* sidebar = findChild<QWidget*>(QStringLiteral("sidebar"), Qt::FindDirectChildrenOnly))
        sidebar->setGeometry(0, 0, sidebarWidth, h);
    m_scriptList->setGeometry(0, listTop, sidebarWidth, qMax(0, h - listTop));

    const QSize header = m_sidebarHeader->sizeHint();
    // The header gets at most 130 of the 180 pixels, and its centre line sets the height of both
    // buttons beside it.
    m_sidebarHeader->setGeometry(14, 14, qMin(header.width(), sidebarWidth - 50), header.height());
    const int headerCentreY = 14 + header.height() / 2;
    const QSize plus(22, 22);
    m_newScriptBtn->setGeometry(sidebarWidth - 10 - plus.width(), headerCentreY - plus.height() / 2, plus.width(),
                                plus.height());
    const int importWidth = m_importBtn->sizeHint().width();
    // The "+" starts at 180 - 10 - 22 = 148, so the import button ends at 146 and grows to the
    // left with its title.
    m_importBtn->setGeometry(m_newScriptBtn->x() - 2 - importWidth, headerCentreY - plus.height() / 2, importWidth,
                             plus.height());

    const int left = sidebarWidth + margin, right = w - margin;
    m_titleField->setGeometry(left, margin, qMax(0, right - left), 36);

    const int statsHeight = m_statsLabel->sizeHint().height();
    // The 52 is the bottom margin of 14, the button height of 30 and a gap of 8, so it has to
    // change along with those values further down.
    const int statsTop = h - 52 - statsHeight;
    const int statsCentreY = statsTop + statsHeight / 2;

    const int textTop = margin + 36 + 12;
    // Takes the height left between the title field and the stats line. In a window 520 high with
    // a stats label of 14, statsTop is 454 and the text runs from 66 to 446, a height of 380. The
    // qMax calls stop a very small window from giving a negative size.
    m_textView->setGeometry(left, textTop, qMax(0, right - left), qMax(0, statsTop - 8 - textTop));

    const QSize badge = m_rhythmBadge->sizeHint();
    m_rhythmBadge->setGeometry(right - badge.width(), statsCentreY - badge.height() / 2, badge.width(),
                               badge.height());
    const QSize exportSize(m_exportCaptionsBtn->sizeHint().width(), 22);
    // This row is filled from the right: the badge at the edge, the export button 8 pixels before
    // it, and the stats label with whatever remains. A change in the badge's text therefore moves
    // all three.
    const int exportLeft = right - badge.width() - 8 - exportSize.width();
    m_exportCaptionsBtn->setGeometry(exportLeft, statsCentreY - exportSize.height() / 2, exportSize.width(),
                                     exportSize.height());
    m_statsLabel->setGeometry(left, statsTop, qMax(0, exportLeft - 8 - left), statsHeight);

    const int buttonHeight = 30, saveWidth = 80, cancelWidth = 70;
    const int buttonTop = h - 14 - buttonHeight;
    const int buttonCentreY = buttonTop + buttonHeight / 2;
    m_saveBtn->setGeometry(right - saveWidth, buttonTop, saveWidth, buttonHeight);
    // Wider than 70 only when a language's title would not fit.
    const int cancelFit = qMax(cancelWidth, m_cancelBtn->fontMetrics().horizontalAdvance(m_cancelBtn->text()) + 12);
    // Placed back from the right edge, so a longer title widens the button to the left. At a width
    // of 680, right is 662, Save starts at 582 and a 70 pixel Cancel at 504.
    m_cancelBtn->setGeometry(right - saveWidth - 8 - cancelFit, buttonTop, cancelFit, buttonHeight);
    const QSize deleteSize(qMax(56, m_deleteBtn->sizeHint().width()), 22);
    m_deleteBtn->setGeometry(left, buttonCentreY - deleteSize.height() / 2, deleteSize.width(), deleteSize.height());
}

// Overwrites the fields with the given script and drops whatever was typed in them, so edits worth
// keeping must be stored before the call. It changes neither m_script nor the sidebar: callers set
// the first beforehand and call reloadList for the second.
void ScriptEditorContent::loadScript(const Script& script)
{
    m_titleField->setText(script.title);
    m_textView->setScriptText(ScriptEditorText::textFromLines(script.lines));
    updateStats();
    // Remembered for retranslate, which rebuilds the badge without a script at hand. It describes
    // the script as loaded and does not change while the text is edited.
    m_shownHasRhythm = script.hasRhythm();
    m_exportCaptionsBtn->setEnabled(m_shownHasRhythm);
    if (m_shownHasRhythm) {
        m_rhythmBadge->setText(QStringLiteral("● ") + L(L10nKey::editorHasRhythm));
        setTextColor(m_rhythmBadge, ScriptEditorColors::rhythmGreen());
    } else {
        m_rhythmBadge->setText(L(L10nKey::editorNoRhythm));
        setTextColor(m_rhythmBadge, ScriptEditorColors::white(1.0, 0.3));
    }
    resizeEvent(nullptr);   // the badge's width follows its text
    m_textView->moveCursor(QTextCursor::Start);
    m_textView->verticalScrollBar()->setValue(0);
}

void ScriptEditorContent::updateStats()
{
    m_statsLabel->setText(ScriptEditorText::statsText(m_textView->scriptText()));
}

// Works on a copy of m_script, which keeps its identity and replaces only what the editor can
// change. The result goes to the save handler, not to the store directly.
void ScriptEditorContent::saveClicked()
{
    const QStringList lines = ScriptEditorText::linesFromText(m_textView->scriptText());
    Script saved = m_script;
    // Only a completely empty title is replaced by the untitled name; a title of spaces is kept as
    // it is.
    const QString title = m_titleField->text();
    saved.title = title.isEmpty() ? L(L10nKey::untitledScript) : title;
    // A rhythm map times the lines it was made for; once they change it no longer fits.
    if (lines != saved.lines)
        saved.dropRhythm();
    // Assigned only after the comparison above, which needs the old lines. A save that changes
    // just the title keeps the rhythm.
    saved.lines = lines;
    logInfo(QStringLiteral("[window] editor save: %1 lines, rhythm %2")
                .arg(lines.size())
                .arg(saved.hasRhythm() ? QStringLiteral("kept") : QStringLiteral("none")));
    if (m_onSave)
        m_onSave(saved);
    // Comes last, so nothing here uses the editor after its window has been dismissed.
    ScriptEditorWindow::dismissCurrent();
}

// Leaves without calling the save handler, so what is in the fields is not written. Scripts
// already stored by "+", an import or a switch of row stay in the store.
void ScriptEditorContent::cancelClicked()
{
    ScriptEditorWindow::dismissCurrent();
}

// Asks first, then removes the script on show and moves on to the first one left. The question
// names the title as loaded, not one typed since, and with no confirmDelete handler set nothing is
// deleted.
void ScriptEditorContent::deleteClicked()
{
    const bool confirmed = confirmDelete && confirmDelete(L(L10nKey::editorDeleteConfirm),
                                                          L(L10nKey::deleteScriptInfo, {m_script.title}));
    if (!confirmed)
        return;
    ScriptStore& store = ScriptStore::shared();
    store.remove(m_script);
    logInfo(QStringLiteral("[window] editor deleted a script"));
    // m_scripts is only a copy and still holds the removed script until this call, so the test for
    // an empty list has to come after it.
    refreshScriptsFromStore();
    if (m_scripts.isEmpty()) {
        // Never leave the editor on a script that no longer exists: Save would quietly bring it back. A fresh
        // one keeps the store non-empty, as the startup seeding and the main view's own delete do.
        startNewScript();
        return;
    }
    m_script = m_scripts.first();
    loadScript(m_script);
    reloadList();
}

void ScriptEditorContent::focusForTyping()
{
    // A script without text is one just made: it gets its name first, with the suggested title selected so
    // that typing replaces it. Otherwise typing goes into the text.
    if (m_textView->document()->isEmpty()) {
        m_titleField->setFocus(Qt::OtherFocusReason);
        m_titleField->selectAll();
    } else {
        m_textView->setFocus(Qt::OtherFocusReason);
    }
}

// Switches to the given script only if that costs the user nothing. True means the script is on
// show at the end, either already or after the switch; false means there are edits in the fields
// or the store has no such script.
bool ScriptEditorContent::showUntouchedSwitch(const Script& script)
{
    if (script.id == m_script.id)
        return true;
    const bool touched = m_titleField->text() != m_script.title
        || ScriptEditorText::linesFromText(m_textView->scriptText()) != m_script.lines;
    if (touched)
        return false;
    refreshScriptsFromStore();
    for (qsizetype row = 0; row < m_scripts.size(); ++row) {
        if (m_scripts.at(row).id == script.id) {
            // With nothing edited and a different id, this neither saves the script being left nor
            // returns early; it goes straight to the change of script.
            scriptListClicked(int(row));
            return true;
        }
    }
    return false;
}

void ScriptEditorContent::newScriptClicked()
{
    startNewScript();
}

// Stores the new script before showing it, so it has a sidebar row at once and remains even if the
// user then cancels. Used by "+" and after the last script has been deleted.
void ScriptEditorContent::startNewScript()
{
    const Script fresh(ScriptEditorText::newScriptTitle(QDate::currentDate()));
    ScriptStore::shared().save(fresh);
    refreshScriptsFromStore();
    // The stored entry, so the editor's copy carries the store's updatedAt.
    m_script = fresh;
    // If the store returns no entry with this id, m_script stays the copy made above.
    for (const Script& s : std::as_const(m_scripts)) {
        if (s.id == fresh.id) {
            m_script = s;
            break;
        }
    }
    loadScript(m_script);
    reloadList();
    // The suggested title is selected, so the first key typed replaces it.
    m_titleField->setFocus();
    m_titleField->selectAll();
}

// The one path for changing scripts in the sidebar, also used by showUntouchedSwitch and
// showImported: store the script being left if it was edited, read the store again, then show the
// clicked one. The row is an index into m_scripts, so those callers refresh that list before they
// search it.
void ScriptEditorContent::scriptListClicked(int row)
{
    if (row < 0 || row >= m_scripts.size())
        return;
    // A copy, not a reference: refreshScriptsFromStore below replaces the list this entry lives
    // in.
    const Script clicked = m_scripts.at(row);
    // A click on the script already on show must do nothing, as loading it again would overwrite
    // the edits in the fields.
    if (clicked.id == m_script.id)
        return;

    // The script being left is kept as typed, title included; its rhythm map stays even if the lines changed.
    Script left = m_script;
    // Unlike saveClicked, an empty title is kept empty here.
    left.title = m_titleField->text();
    left.lines = ScriptEditorText::linesFromText(m_textView->scriptText());
    // Untouched, it is not written again (nor moved in time).
    if (left.title != m_script.title || left.lines != m_script.lines) {
        if (!ScriptStore::shared().save(left))
            logWarn(QStringLiteral("[window] editor: the script left in the sidebar was not saved to disk"));
    }

    refreshScriptsFromStore();
    m_script = clicked;
    // Looked up again by id, because the row may no longer point to the same script once the store
    // has been saved to and read again. If the id is gone, the clicked copy is shown.
    for (const Script& s : std::as_const(m_scripts)) {
        if (s.id == clicked.id) {
            m_script = s;
            break;
        }
    }
    loadScript(m_script);
    reloadList();
}

void ScriptEditorContent::exportCaptionsClicked()
{
    // Passes the script as it was loaded; text typed since then is not part of it.
    CaptionExportDialog::run(window(), m_script);
}

void ScriptEditorContent::importClicked()
{
    // An empty result, with nothing imported, leaves the editor as it is.
    showImported(ScriptImportDialog::run(window()));
}

void ScriptEditorContent::importFiles(const QStringList& paths)
{
    showImported(ScriptImportDialog::importPaths(window(), paths));
}

// Shows the last of the imported scripts: after three files, the third. The others get their rows
// from the reloadList at the end of scriptListClicked.
void ScriptEditorContent::showImported(const QList<Script>& imported)
{
    if (imported.isEmpty())
        return;
    // Shown as a click on its row would: the script being left is kept as typed.
    refreshScriptsFromStore();
    for (qsizetype row = 0; row < m_scripts.size(); ++row) {
        if (m_scripts.at(row).id == imported.last().id) {
            scriptListClicked(int(row));
            return;
        }
    }
}

// Replaces the whole copy, so references into m_scripts and row numbers taken earlier no longer
// hold. The sidebar still has its old rows until reloadList runs.
void ScriptEditorContent::refreshScriptsFromStore()
{
    m_scripts = ScriptStore::shared().scripts();
}

// Matches the number of rows to m_scripts, moves the selection to m_script, then fills every cell
// anew. Going from five scripts to four removes the last row, whichever script was deleted, and
// the four that stay are given their new contents below.
void ScriptEditorContent::reloadList()
{
    // Items are reused in place, so a reload from inside the list's own click signal leaves the view's rows alive.
    while (m_scriptList->count() > m_scripts.size())
        delete m_scriptList->takeItem(m_scriptList->count() - 1);
    while (m_scriptList->count() < m_scripts.size()) {
        auto* item = new QListWidgetItem(m_scriptList);
        item->setSizeHint(QSize(0, ScriptListCell::rowHeight));
        // Each item gets a cell here, and the cast in the last loop relies on that.
        m_scriptList->setItemWidget(item, new ScriptListCell(cellIdentifier));
    }

    int shownRow = -1;
    for (int row = 0; row < m_scripts.size(); ++row) {
        if (m_scripts.at(row).id == m_script.id) {
            shownRow = row;
            break;
        }
    }
    // The selection follows the script on show, so the two highlight rules never disagree.
    if (shownRow >= 0)
        m_scriptList->setCurrentRow(shownRow, QItemSelectionModel::ClearAndSelect);
    else
        m_scriptList->clearSelection();

    // clearSelection leaves the current row set, so currentRow alone could name a row that is not
    // selected; the selection is checked first.
    const int selectedRow = m_scriptList->selectionModel()->hasSelection() ? m_scriptList->currentRow() : -1;
    for (int row = 0; row < m_scripts.size(); ++row) {
        const Script& s = m_scripts.at(row);
        auto* cell = static_cast<ScriptListCell*>(m_scriptList->itemWidget(m_scriptList->item(row)));
        cell->configure(s.title, s.hasRhythm(), row == selectedRow || s.id == m_script.id);
    }
}

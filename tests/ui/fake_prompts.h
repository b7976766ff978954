#pragma once
// Answers the windows' prompts for one test without a person, records what was asked,
// and puts the real prompts back when it goes.

#include <QList>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/prompts.h"

class FakePrompts {
  public:
    FakePrompts() : saved_(mavo_winp::prompts()) {
        auto& p = mavo_winp::prompts();
        p.openFile = [this](QWidget*, const QString& title, const QString& folder) {
            open_titles << title;
            open_folders << folder;
            return next_file;
        };
        p.chooseFolder = [this](QWidget*) {
            ++folder_calls;
            return next_folder;
        };
        p.message = [this](QWidget* owner, const QString& text) {
            owners << owner;
            messages << text;
        };
        p.printingPossible = [this] { return printing_possible; };
        p.printDialog = [this](QWidget*, QPrinter* printer) {
            ++print_dialogs;
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf_path);
            return confirm_print;
        };
        p.openWithDesktop = [this](const QString& path) {
            opened_files << path;
            return desktop_answer;
        };
    }
    ~FakePrompts() { mavo_winp::prompts() = saved_; }
    FakePrompts(const FakePrompts&) = delete;
    FakePrompts& operator=(const FakePrompts&) = delete;

    // The answers: the open dialog's file and the folder browser's folder (empty:
    // cancelled), whether printing has anywhere to go, the print dialog's PDF file and whether it
    // is confirmed, and whether the desktop takes a file handed to it.
    QString next_file;
    QString next_folder;
    bool printing_possible = true;
    QString pdf_path;
    bool confirm_print = true;
    mavo_winp::DesktopOpen desktop_answer = mavo_winp::DesktopOpen::Opened;

    // What was asked.
    QStringList open_titles;
    QStringList open_folders;
    int folder_calls = 0;
    QStringList messages;
    QList<QWidget*> owners;
    int print_dialogs = 0;
    QStringList opened_files;

  private:
    mavo_winp::Prompts saved_;
};

#pragma once

class QWidget;

namespace tavelo {

class Dialogs;
class OrgStore;

// Guesses the readings the chart's members lack, shows what it guessed, and stores the guesses
// as one undoable step once the user agrees. Readings already stored are never replaced.
void fillMissingReadings(OrgStore &store, Dialogs &dialogs, QWidget *parent);

} // namespace tavelo

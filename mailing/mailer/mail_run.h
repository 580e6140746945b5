// One mailer run: its settings, its message and its hold on the message.
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "kivo/mailing/mail_message.h"

namespace kivo {

struct Mailer_Config {
    double Running_Time = 0;  // seconds
    std::string Server;
    std::string User;         // empty unless authentication is asked for
    std::string Password;
};

struct Mail_Run {
    std::chrono::steady_clock::time_point Start;
    char Op = 0;
    std::string Name;         // the message's name as requested
    long long Number_Of_Mails = 0;  // the limit of Op "1"
    Mail_Rec Mail;
    Mailer_Config Config;
    std::string Token;        // the run's hold on the message while it e-mails
    long long Sent = 0;
    // The hold as the run last saw it, and whether a check of it was sent without waiting.
    bool Held = false;
    bool Hold_Asked = false;
    std::chrono::steady_clock::time_point Renewed;  // when the hold's time was last written
    // Told after each mail the server took, with the run's count of them.
    std::function<void(long long sent)> Progress;
    // Why the run sent no more e-mails, when a cause of its own stopped it (a reset of the
    // counter in progress, a mail server out of reach): a sentence of plain text; empty otherwise.
    std::string Stopped_Because;
    // The claim found the message held by another run, alive or cut short, and not paused: the
    // mass-mail page lists it running.
    bool Sent_Elsewhere = false;
};

// A hold not renewed for this long belongs to a dead run: it no longer counts, and a start takes it over.
inline constexpr const char* Stale_Hold = "INTERVAL 15 MINUTE";
// How often a run writes its hold's time while it waits for a server.
inline constexpr std::chrono::seconds Hold_Renewal{5};

Mailer_Config Read_Mailer_Config();

// Whether another message may be sent now: fewer live holds than Max_Mailer_Childs. False when
// they could not be counted.
bool Mailer_Slot_Free();

// Takes the message for this run: one conditional update, in a transaction that counts the live
// holds under the lock of the Max_Mailer_Childs setting, so simultaneous starts respect it; a
// setting or count that could not be read takes nothing.
bool Claim_Message(Mail_Run& run);
// After a claim that took nothing: why, as the run's Stopped_Because. Another run's hold is named
// with when it lapses (Stale_Hold after its last sign of life), which is when a run cut short lets
// the message be started again.
void Say_Why_Not_Claimed(Mail_Run& run);
// The hold's check, which also writes its time, in two halves so that the database answers
// while the SMTP connection opens: Ask_Hold sends it, Hold_Answer reads it (or gives the hold as
// last seen when nothing was asked): whether the run still holds the message (not paused,
// renamed, deleted or taken over, and the database still answers).
void Ask_Hold(Mail_Run& run);
bool Hold_Answer(Mail_Run& run);
// While the run waits for a server: the pending check read, and the hold's time written once
// Hold_Renewal has passed since the last time.
void Keep_Hold(Mail_Run& run);
// Gives up the hold, only when it is still this run's.
void Release_Claim(Mail_Run& run);

// Whether the run may send another mail: limit of Op "1", running time, no stop signal.
bool Can_Continue(const Mail_Run& run);
// When the run's time is up: no dialogue of the run lasts past it.
std::chrono::steady_clock::time_point Run_End(const Mail_Run& run);
// Set by SIGTERM: the run ends after its current mail.
void Catch_Stop_Signal();

void Send_To_Inbox(const Mail_Run& run);
void Send_EMails(Mail_Run& run);
void Send_Mail_Now(const Mailer_Config& config);

}  // namespace kivo

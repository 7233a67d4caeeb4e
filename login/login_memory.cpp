#include "login/login_memory.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/message_texts.h"
#include "browser/browser_view.h"
#include "login/login_form_script.h"
#include "platform/dialogs.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace quorvane {
namespace {

constexpr auto kReportScriptName = "quorvane-login-form-report";
constexpr quint32 kScriptWorld = QWebEngineScript::ApplicationWorld;

// Secret prefix of the login form's reports, one for the run: the page cannot see the isolated
// script, so it cannot forge one.
const QString& ReportMarker() {
    static const QString kMarker = QStringLiteral("quorvane-login-form:") +
                                   QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char(':');
    return kMarker;
}

// A profile's script: a page's own scripts are lost once its document is made in another
// renderer process.
void InstallReportScript(QWebEngineProfile* profile) {
    QWebEngineScriptCollection* scripts = profile->scripts();
    if (!scripts->find(QString::fromLatin1(kReportScriptName)).isEmpty())
        return;
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kReportScriptName));
    script.setWorldId(kScriptWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromStdString(LoginFormReportScript(ReportMarker().toStdString())));
    scripts->insert(script);
}

std::int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

LoginMemory::LoginMemory(BrowserView* browser, QWidget* window, std::string settingsPath, QObject* parent)
    : QObject(parent), browser_(browser), window_(window), keyring_(new KeyringThread(this)),
      question_(new RememberLoginQuestion()), never_(std::move(settingsPath)) {
    InstallReportScript(browser_->page()->profile());
    QPointer<LoginMemory> self(this);
    browser_->AddConsoleReport(ReportMarker(), [self](const QString& rest) {
        if (self)
            self->OnReport(rest);
    });
    connect(question_, &RememberLoginQuestion::answered, this, &LoginMemory::OnAnswer);
    connect(keyring_, &KeyringThread::opened, this, [this](bool open) {
        if (open && !formOrigin_.empty())
            Fill(formOrigin_);
        emit keyringOpened(open);
    });
}

LoginMemory::~LoginMemory() {
    delete question_;
}

void LoginMemory::Start() {
    keyring_->Start();
}

LoginFormPlace LoginMemory::PlaceOf(const std::string& reportedOrigin) const {
    const BuildProfile& p = Profile();
    LoginFormPage page;
    // The report comes from the isolated script of the top-level document alone (it neither
    // runs in frames nor can be forged under the run's marker); the address is the browser's.
    page.topLevel = true;
    page.address = browser_->url().toString().toStdString();
    page.reportedOrigin = reportedOrigin;
    return DecideLoginFormPlace(PortalHostsOf(p), {p.portalUrl, p.loginPortalUrl}, page);
}

void LoginMemory::OnReport(const QString& json) {
    const QJsonArray report = QJsonDocument::fromJson(json.toUtf8()).array();
    const QString kind = report.at(0).toString();
    const std::string origin = report.at(1).toString().toStdString();
    if (kind == QLatin1String("form") && report.size() == 3)
        OnFormShown(origin, report.at(2).toBool());
    else if (kind == QLatin1String("submit") && report.size() == 4)
        OnSubmit(origin, {report.at(2).toString().toStdString(), report.at(3).toString().toStdString()});
}

void LoginMemory::OnFormShown(const std::string& reportedOrigin, bool present) {
    const LoginFormPlace place = PlaceOf(reportedOrigin);
    if (!place.allowed) {
        formOrigin_.clear();
        if (present)
            Log("login form left alone: " + place.why);
        return;
    }
    handedOff_ = false;
    if (!present) {
        if (formOrigin_ == place.origin)
            formOrigin_.clear();
        // The form went: the portal took the login submitted last.
        if (pending_ && pending_->origin == place.origin)
            AskPending();
        return;
    }
    formOrigin_ = place.origin;
    seenOrigins_.insert(place.origin);
    if (keyring_->CurrentState() == KeyringThread::State::kOpen)
        Fill(place.origin);
}

void LoginMemory::OnHandOff() {
    if (pending_)
        AskPending();
    else
        handedOff_ = true;
}

void LoginMemory::AskPending() {
    if (!pending_ || keyring_->CurrentState() != KeyringThread::State::kOpen)
        return;
    asking_ = std::move(pending_);
    pending_.reset();
    handedOff_ = false;
    const QRect area = browser_->geometry();
    const QPoint topCentre =
        browser_->parentWidget()
            ? browser_->parentWidget()->mapToGlobal(QPoint(area.center().x(), area.top()))
            : area.topLeft();
    question_->Ask(QString::fromStdString(asking_->login.account), asking_->offer == LoginOffer::kOfferUpdate,
                   topCentre);
}

void LoginMemory::WithLogins(const std::string& origin,
                             std::function<void(const std::vector<RememberedAccount>&)> then) {
    if (auto found = known_.find(origin); found != known_.end()) {
        then(found->second);
        return;
    }
    QPointer<LoginMemory> self(this);
    keyring_->Find(origin,
                   [self, origin, then = std::move(then)](std::optional<std::vector<StoredLogin>> logins) {
                       if (!self || !logins)
                           return;
                       std::vector<RememberedAccount>& known = self->known_[origin];
                       known.clear();
                       for (StoredLogin& l : *logins)
                           known.push_back({std::move(l.account), std::move(l.password)});
                       then(known);
                   });
}

void LoginMemory::Fill(const std::string& origin) {
    QPointer<LoginMemory> self(this);
    WithLogins(origin, [self, origin](const std::vector<RememberedAccount>& logins) {
        if (!self || logins.empty())
            return;
        // The page may have moved on while the keyring was read: the secret goes only to the
        // top-level page of its own origin, which the script checks again where it runs.
        const LoginFormPlace place = self->PlaceOf(origin);
        if (!place.allowed || place.origin != origin || self->formOrigin_ != origin)
            return;
        self->browser_->page()->runJavaScript(
            QString::fromStdString(LoginFormFillScript(origin, logins)), kScriptWorld,
            [origin](const QVariant& result) {
                const std::string answer = result.toString().toStdString();
                if (answer == "filled")
                    Log("remembered login filled in for " + origin);
                else
                    Log("remembered login not filled in for " + origin + ": " +
                        (answer.empty() ? std::string("no answer") : answer));
            });
    });
}

void LoginMemory::OnSubmit(const std::string& reportedOrigin, RememberedAccount login) {
    const LoginFormPlace place = PlaceOf(reportedOrigin);
    if (!place.allowed) {
        Log("login not offered for remembering: " + place.why);
        return;
    }
    if (keyring_->CurrentState() != KeyringThread::State::kOpen)
        return;
    seenOrigins_.insert(place.origin);
    Decide({place.origin, std::move(login), LoginOffer::kNothing});
}

void LoginMemory::Decide(Submitted submitted) {
    QPointer<LoginMemory> self(this);
    const std::string origin = submitted.origin;
    WithLogins(origin, [self, submitted = std::move(submitted)](
                           const std::vector<RememberedAccount>& logins) mutable {
        if (!self)
            return;
        submitted.offer = DecideLoginOffer(logins, submitted.login, self->never_.Contains(submitted.origin),
                                           self->DeclinedAt(submitted.origin));
        switch (submitted.offer) {
        case LoginOffer::kNothing:
            break;
        case LoginOffer::kMarkUsed:
            self->Remember(submitted.origin, submitted.login);
            break;
        case LoginOffer::kOfferRemember:
        case LoginOffer::kOfferUpdate:
            self->pending_ = std::move(submitted);
            if (self->handedOff_)
                self->AskPending();
            break;
        }
    });
}

void LoginMemory::Remember(const std::string& origin, const RememberedAccount& login) {
    QPointer<LoginMemory> self(this);
    keyring_->Save(origin, {login.account, login.password, NowMs()}, [self, origin, login](bool saved) {
        if (!self || !saved)
            return;
        std::vector<RememberedAccount>& known = self->known_[origin];
        std::erase_if(known, [&](const RememberedAccount& r) { return r.account == login.account; });
        known.insert(known.begin(), login);
        Log("login remembered for " + origin);
    });
}

void LoginMemory::OnAnswer(RememberLoginQuestion::Answer answer) {
    if (!asking_)
        return;
    Submitted asked = std::move(*asking_);
    asking_.reset();
    switch (answer) {
    case RememberLoginQuestion::Answer::kRemember:
        Remember(asked.origin, asked.login);
        break;
    case RememberLoginQuestion::Answer::kNotNow:
        declined_[asked.origin].insert(asked.login.account);
        Log("login not remembered for " + asked.origin + ": not now");
        break;
    case RememberLoginQuestion::Answer::kNever:
        if (!never_.Add(asked.origin))
            Log("logins never remembered for " + asked.origin +
                " in this run: the settings were not written");
        else
            Log("logins never remembered for " + asked.origin);
        break;
    }
}

std::set<std::string> LoginMemory::DeclinedAt(const std::string& origin) const {
    const auto found = declined_.find(origin);
    return found == declined_.end() ? std::set<std::string>() : found->second;
}

std::vector<std::string> LoginMemory::PortalOrigins() const {
    const BuildProfile& p = Profile();
    std::set<std::string> origins = seenOrigins_;
    for (const std::string* url : {&p.portalUrl, &p.loginPortalUrl})
        if (std::string origin = OriginOf(*url); !origin.empty())
            origins.insert(origin);
    if (!p.portalHost.empty())
        for (const char* scheme : {"https://", "http://"})
            if (std::string origin = OriginOf(scheme + p.portalHost + "/"); !origin.empty())
                origins.insert(origin);
    return {origins.begin(), origins.end()};
}

void LoginMemory::ForgetAfterConfirmation() {
    if (keyring_->CurrentState() != KeyringThread::State::kOpen)
        return;
    DialogStyle style;
    style.negativeIsDefault = true;
    style.owner = window_;
    if (GetDialogs().AskStyled("Forget the logins remembered for this portal?", Texts().msgConfirmExitCaption,
                               DialogButtons::kOkCancel, DialogIcon::kQuestion, style) != DialogResult::kOk)
        return;
    pending_.reset();
    asking_.reset();
    question_->Withdraw();
    QPointer<LoginMemory> self(this);
    for (const std::string& origin : PortalOrigins()) {
        known_.erase(origin);
        keyring_->Forget(origin, [self, origin](bool forgotten) {
            if (!self || !forgotten)
                return;
            self->known_.erase(origin);
            Log("remembered logins forgotten for " + origin);
        });
    }
}

} // namespace quorvane

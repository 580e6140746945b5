// kivosignup.cgi: the sign-up of members and advertisers step by step (the gate, the e-mail
// verification, the form, the new account and its completion), and the account pages' update
// and unsubscribe. Every answer is a redirect.
#include "kivo/database.h"
#include "kivo/member/action_frame.h"
#include "kivo/output.h"
#include "kivo/program_addresses.h"
#include "kivo/remembered.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "signup.h"

using namespace kivo;

namespace {

char First(const std::string& text) { return text.empty() ? 0 : text[0]; }

Signup_Request Read_Signup_Request() {
    // Both settings tables serve every step: read in one round trip.
    Remember_Together({Settings_Statement(Default_Config), Settings_Statement(Signup_Config)});
    Signup_Request request;
    request.Op = First(Cgi_Var("op"));
    char kind = First(Cgi_Var("ut"));
    request.Member = kind == '0';
    request.Side = request.Member ? Account_Side::Member : Account_Side::Advertiser;
    request.Front = Front_Address(Read_Setting(Default_Config, "kivo.cgi_Alias"));
    request.Referrer = Cgi_Var("Referrer");
    request.Referrer_Type = Cgi_Var("Referrer_Type");
    request.E_Mail = Cgi_Var("E_Mail");
    request.Name = Cgi_Var(request.Member ? "Username" : "Business_Name");
    request.Password = Cgi_Var("Password");
    // Advertisers never verify their address.
    if (request.Member) request.Mode = First(Read_Setting(Signup_Config, "Verify_Member_EMail"));
    return request;
}

}  // namespace

int main() {
    Start_Action();

    char kind = First(Cgi_Var("ut"));
    if (kind != '0' && kind != '1') End_Process(0);
    Signup_Request request = Read_Signup_Request();
    char op = request.Op, mode = request.Mode;
    // The gate runs before every step that stores or mails for a visitor.
    if (op == '0' || (op == '1' && mode == '0') || (op == '3' && mode >= '0' && mode <= '2'))
        Check_Signup_Allowed(request);

    if (op == '0' && mode == '0') Ask_E_Mail_To_Verify(request);
    if (op == '0' && (mode == '1' || mode == '2')) Redirect_To_Signup_Form(request);
    if (op == '1' && mode == '0') Send_Verification_Code(request);
    if (op == '2' && mode == '0') {
        Verify_E_Mail_Code(request);
        Redirect_To_Signup_Form(request);
    }
    if (op == '2' && mode == '1') {
        Verify_E_Mail_Code(request);
        Finish_Signup(request, Waiting_Account(request));
    }
    if (op == '3' && (mode == '0' || mode == '2')) Create_Account(request, Completion::Now);
    if (op == '3' && mode == '1') {
        Create_Account(request, Completion::Later);
        Send_Verification_Code(request);
    }
    if (op == '4') Delete_Account(request);
    if (op == '5') Update_Account_Info(request);
    End_Process(0);
}

#include "login/login_form_script.h"

#include "browser/page_scripts.h"

namespace quorvane {
namespace {

// The page's password field and the account field before it (null when none), shared by both
// scripts.
constexpr const char* kFindFields =
    "function passwordField(){return document.querySelector('input[type=password]');}"
    "function accountFieldFor(pw){"
    "var all=Array.prototype.slice.call((pw.form||document).querySelectorAll('input'));"
    "for(var i=all.indexOf(pw)-1;i>=0;--i){var t=(all[i].getAttribute('type')||'text').toLowerCase();"
    "if(t==='text'||t==='email'||t==='tel')return all[i];}return null;}";

} // namespace

std::string LoginFormReportScript(const std::string& marker) {
    return "(function(){if(window!==window.top)return;var m=" + JsStringLiteral(marker) + ";" + kFindFields +
           "function report(r){console.debug(m+JSON.stringify(r));}"
           "var shown=null,last='';"
           "function look(){var now=!!passwordField();if(now!==shown){shown=now;"
           "report(['form',location.origin,now]);}}"
           "function submitted(root){var "
           "pw=root&&root.querySelector?root.querySelector('input[type=password]'):null;"
           "if(!pw||!pw.value)return;var a=accountFieldFor(pw);var account=a?a.value:'';"
           "var key=account+'\\n'+pw.value;if(key===last)return;last=key;"
           "report(['submit',location.origin,account,pw.value]);}"
           "document.addEventListener('submit',function(e){submitted(e.target);},true);"
           "document.addEventListener('click',function(e){var b=e.target&&e.target.closest?"
           "e.target.closest('button,input[type=submit],input[type=image],input[type=button]'):null;"
           "if(b&&b.form)submitted(b.form);},true);"
           "function watch(){look();new MutationObserver(look).observe(document.documentElement||document,"
           "{childList:true,subtree:true,attributes:true,attributeFilter:['type']});}"
           "if(document.readyState==='loading')document.addEventListener('DOMContentLoaded',watch);else "
           "watch();"
           "})();";
}

std::string LoginFormFillScript(const std::string& origin, const std::vector<RememberedAccount>& logins) {
    std::string list = "[";
    for (const RememberedAccount& l : logins) {
        if (list.size() > 1)
            list += ',';
        list += "[" + JsStringLiteral(l.account) + "," + JsStringLiteral(l.password) + "]";
    }
    list += "]";
    return "(function(){if(window!==window.top||location.origin!==" + JsStringLiteral(origin) +
           ")return 'refused';" + kFindFields + "var logins=" + list +
           ";var pw=passwordField();if(!pw||!logins.length)return 'no form';var a=accountFieldFor(pw);"
           "if(!a)return 'no form';if(pw.value)return 'typed';"
           "var pick=logins[0];if(a.value){pick=null;for(var i=0;i<logins.length;++i)"
           "if(logins[i][0]===a.value)pick=logins[i];if(!pick)return 'typed';}"
           "function put(f,v){f.value=v;f.dispatchEvent(new Event('input',{bubbles:true}));"
           "f.dispatchEvent(new Event('change',{bubbles:true}));}"
           "if(a.value!==pick[0])put(a,pick[0]);put(pw,pick[1]);"
           "if(logins.length>1){var d=document.createElement('datalist');"
           "d.id='quorvane-accounts-'+Math.random().toString(36).slice(2);"
           "logins.forEach(function(l){var "
           "o=document.createElement('option');o.value=l[0];d.appendChild(o);});"
           "(a.parentNode||document.body).appendChild(d);a.setAttribute('list',d.id);"
           "a.addEventListener('input',function(){for(var i=0;i<logins.length;++i)"
           "if(logins[i][0]===a.value){if(pw.value!==logins[i][1])put(pw,logins[i][1]);return;}});}"
           "return 'filled';})()";
}

} // namespace quorvane

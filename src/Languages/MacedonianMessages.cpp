/*
 * Supplies the Macedonian texts of the program, written in Cyrillic, and loads them into a string
 * dictionary. Keys and placeholders stay in Latin letters, because they are matched by code and
 * not read by the user. The table is constant and local to this source file, and the builder at
 * the end is its one user. That builder puts German texts in first and this table after them, so
 * the interface can be used in Macedonian while some keys are still untranslated.
 */
#include "Languages/BuiltinLanguages.h"

// Macedonian texts. Every text carries exactly the placeholders of the German text of its
// key, in the same order, so that one caller's arguments fit every language.

namespace Velmora::Languages {

namespace {

// Some Cyrillic letters look exactly like Latin ones. A placeholder or key typed with such a
// letter looks right but does not work, because the two characters have different codes; keep the
// keyboard on Latin for both. The double braces around body in writingTemplates.stationeryHint are
// not a percent placeholder and stand unchanged in the five languages. In
// remoteImages.menu.trustDomain the @ belongs to the text, so the argument is the bare domain; one
// that already began with @ would show the sign twice. The low and high quotation marks are
// ordinary characters and need no backslash.
constexpr TMessageRow MacedonianRows[] = {
    { u"addressBook.directory.cacheResult", u"%d Погоди од шифрирана офлајн кеш." },
    { u"addressBook.directory.onlineResult", u"%d онлајн хитови; шифрираната офлајн кеш е ажурирана." },
    { u"addressBook.directory.refreshed", u"%d сметки и %d записи во директориумот се ажурирани." },
    { u"app.language", u"Јазик" },
    { u"app.language.auto", u"Автоматски (јазик на системот)" },
    { u"app.language.changed", u"Јазикот е променет во %s." },
    { u"app.language.invalid", u"Јазичниот пакет %s не е достапен." },
    { u"app.style.auto", u"Автоматски (според системот)" },
    { u"app.style.changed", u"Темата е променета во %s." },
    { u"app.style.dark", u"Темно" },
    { u"app.style.light", u"Светло" },
    { u"appointment.suggestion.item", u"%s–%s · %d %% · %d потребни конфликти" },
    { u"calendar.moreAppointments", u"+%d повеќе" },
    { u"common.apply", u"Аплицирај" },
    { u"common.cancel", u"Откажи" },
    { u"common.close", u"Затвори" },
    { u"common.copy", u"Копирај" },
    { u"common.create", u"Креирај" },
    { u"common.done", u"Готово" },
    { u"common.error", u"Грешка" },
    { u"common.no", u"Не" },
    { u"common.ok", u"Во ред" },
    { u"common.yes", u"Да" },
    { u"compose.mailTips.failed", u"Советите за пошта не може да се вчитаат: %s" },
    { u"compose.names.unresolved", u"%d Имињата не може да се решат." },
    { u"compose.spelling.complete", u"%d Усвоена е исправка(и)." },
    { u"compose.spelling.prompt", u"Заменете го „%s“ (оставете празно за да прескокнете):" },
    { u"contact.certificates.count", u"%d сертификат(и)" },
    { u"contacts.call.number", u"Повик: %s" },
    { u"conversation.cleanup.result", u"Разговорот е исчистен: %d излишни пораки отстранети, %d заштитени." },
    { u"mailDelete.completedMoveToTrash", u"%d Пораките се преместени во корпа." },
    { u"mailDelete.completedPermanent", u"%d Пораките се трајно избришани." },
    { u"mailDelete.folderCompleted", u"Папката и пораките содржани во %d се избришани." },
    { u"mailDelete.queueFailed", u"%d Пораката(ите) не може да се означат за бришење." },
    { u"mailFrame.emptyTrash.completed", u"Корпата е испразнета: %d порака(и) и %d потпапки трајно избришани; Синхронизацијата на серверот работи." },
    { u"mailFrame.itemCount", u"%d елементи" },
    { u"mailFrame.recipient", u"До: %s" },
    { u"mailFrame.search.prompt", u"Пребарајте „%s“." },
    { u"mailFrame.sort.caption", u"По %s" },
    { u"mailMove.completedMany", u"%d Пораката(ите) се преместени." },
    { u"mailMove.failed", u"Преместувањето не успеа: %s" },
    { u"mailMove.queuedMany", u"%d Пораките се преместени во „%s“..." },
    { u"mailMove.queuedOne", u"Пораката е преместена во „%s“..." },
    { u"mailSubmit.prepareFailed", u"Подготовката за испорака не успеа; пораката останува во излезното сандаче: %s" },
    { u"mailSubmit.preparing", u"Пораката е во појдовно сандаче; Се подготвуваат прилози: %s" },
    { u"messageList.group.other", u"Друго" },
    { u"mobile.attachmentDraftFailed", u"Прилогот е подготвен, но нацртот не може да се зачува: %s" },
    { u"mobile.attachmentImportFailed", u"Прилогот не може да се обработи: %s" },
    { u"mobile.attachmentMissing", u"Избраната датотека не е пронајдена: %s" },
    { u"mobile.itemCountOf", u"%d од %d елементи" },
    { u"mobile.syncResult", u"%d примен, %d испратен" },
    { u"notes.changedAt", u"Променет %s" },
    { u"notes.noteCount", u"%d Белешки" },
    { u"notification.duration.oneSecond", u"%d секунда" },
    { u"notification.duration.seconds", u"%d секунди" },
    { u"notification.newMail.many", u"Пристигнаа %d нови е-пораки." },
    { u"notification.newMail.one", u"Пристигна една нова е-пошта." },
    { u"outlook.group.contentSummary", u"%d членови, %d сопственици, %d разговори, %d состаноци, %d датотеки во %d папки" },
    { u"outlook.group.conversationsLoaded", u"%d разговори се вчитани." },
    { u"outlook.group.eventsLoaded", u"%d Групните состаноци се вчитани." },
    { u"outlook.group.fileDeleteConfirm", u"Трајно да се избрише „%s“?" },
    { u"outlook.group.filesLoaded", u"%d Вчитани се датотеки и папки." },
    { u"outlook.oneNote.openFailed", u"Страницата за белешка е создадена, но не може да се отвори: %s" },
    { u"outlook.quickStep.completed", u"QuickStep „%s“ е завршен." },
    { u"outlook.quickStep.confirm", u"Да се \u200B\u200Bпримени QuickStep „%s“ на избраната порака?" },
    { u"outlook.roaming.loaded", u"%d QuickSteps, %d Пребарување папка, %d Игнорирај поставки и %d Текст модули/канцелариски материјал се вчитани." },
    { u"outlook.roaming.saved", u"%d QuickSteps, %d папки за пребарување, %d поставки за игнорирање и %d текстуални модули/канцелариски материјал беа зачувани на страната на серверот." },
    { u"outlook.snooze.saved", u"Пораката ќе се прикаже повторно на %s." },
    { u"outlook.syncIssue.attempts", u"%d обиди" },
    { u"outlook.voting.response", u"Тековен одговор: %s" },
    { u"remoteImages.menu.trustDomain", u"Die Domäne @%s zur Liste sicherer Absender hinzufügen" },
    { u"remoteImages.settings.trustedSummary", u"%d sichere Absender, %d sichere Domänen" },
    { u"sync.completed", u"%d испратени, %d пораки и %d други ставки синхронизирани." },
    { u"sync.completedWithErrors", u"%d испратени, %d пораки и %d други ставки синхронизирани, %d грешка." },
    { u"sync.item", u"%s се синхронизира..." },
    { u"task.assignment.pending", u"Задачата е доделена на %s и чека прифаќање." },
    { u"tasks.itemCount", u"%d елементи" },
    { u"updateDialog.package", u"Пакет: %s · %s/%s" },
    { u"updateDialog.progress", u"%.1f од %.1f MB - %.0f %%" },
    { u"updateDialog.received", u"%.1f MB е вчитан" },
    { u"writingTemplates.stationeryHint", u"Меморандумот ја заменува рамката на пораката. {{body}} ја означува претходната содржина." },
};

}

// Runs three steps on the dictionary it is given, without a test or an early exit, and reports
// nothing back. The first two give German wording as a base, and the last brings in the Macedonian
// rows. To translate one more key, add a row to the table; the steps here stay as they are, and
// the German base can stay in place even when a key has its own row.
void BuildMacedonianMessages(TStringDictionary& dictionary)
{
    // Not yet translated: the keys this table does not translate yet hold the German
    // texts, which is what a language shows for a key it leaves untranslated.
    AddGermanNamedTexts(dictionary);
    // Form texts come from the design of the forms and are in German, so they count as base
    // material here. They go in before the Macedonian rows; in the opposite order, the German
    // wording would be supplied after the translation for a key that both contain.
    AddUiDesignTexts(dictionary);
    // Final step, and the one that makes the result Macedonian: the two calls above supply German
    // texts only. The whole array goes in by name, and its length is not written down in this
    // function, so the table can grow or shrink without a number to keep in step.
    AddMessages(dictionary, MacedonianRows);
}

}

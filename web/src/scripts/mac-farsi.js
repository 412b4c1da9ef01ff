// Apple's MacFarsi, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacFarsi',
    low: {
    },
    high:
        'Ä\u00a0ÇÉÑÖÜáàâäں«çéè' +
        'êëí…îïñó»ôö÷úùûü' +
        ' !"#$٪&\u0027()*+،-./' +
        '۰۱۲۳۴۵۶۷۸۹:؛<=>؟' +
        '❊ءآأؤإئابةتثجحخد' +
        'ذرزسشصضطظعغ[\u005c]^_' +
        'ـفقكلمنهوىي\u064b\u064c\u064d\u064e\u064f' +
        '\u0650\u0651\u0652پٹچەڤگڈڑ{|}ژے',
    pairs: {
    },
    longer: {
    },
};

// Apple's MacArabic, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacArabic',
    single:
        '\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u0008\u0009\u000a\u000b\u000c\u000d\u000e\u000f' +
        '\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f' +
        '\ufffd\ufffd\ufffd\ufffd\ufffd%\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd,\ufffd\ufffd\ufffd' +
        '0123456789\ufffd;\ufffd\ufffd\ufffd?' +
        '@ABCDEFGHIJKLMNO' +
        'PQRSTUVWXYZ\ufffd\ufffd\ufffd\ufffd\ufffd' +
        '`abcdefghijklmno' +
        'pqrstuvwxyz\ufffd\ufffd\ufffd~\ufffd' +
        'Ä\u00a0ÇÉÑÖÜáàâäں«çéè' +
        'êëí…îïñó»ôö÷úùûü' +
        ' !"#$٪&\u0027()*+،-./' +
        '٠١٢٣٤٥٦٧٨٩:؛<=>؟' +
        '❊ءآأؤإئابةتثجحخد' +
        'ذرزسشصضطظعغ[\u005c]^_' +
        'ـفقكلمنهوىي\u064b\u064c\u064d\u064e\u064f' +
        '\u0650\u0651\u0652پٹچەڤگڈڑ{|}ژے',
    pairs: {
    },
    longer: {
    },
};

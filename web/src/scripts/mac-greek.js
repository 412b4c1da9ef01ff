// Apple's MacGreek, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacGreek',
    single:
        '\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u0008\u0009\u000a\u000b\u000c\u000d\u000e\u000f' +
        '\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f' +
        ' !"#$%&\u0027()*+,-./' +
        '0123456789:;<=>?' +
        '@ABCDEFGHIJKLMNO' +
        'PQRSTUVWXYZ[\u005c]^_' +
        '`abcdefghijklmno' +
        'pqrstuvwxyz{|}~\ufffd' +
        'Ä¹²É³ÖÜ΅àâä΄¨çéè' +
        'êë£™îï•½‰ôö¦€ùûü' +
        '†ΓΔΘΛΞΠß®©ΣΪ§≠°·' +
        'Α±≤≥¥ΒΕΖΗΙΚΜΦΫΨΩ' +
        'άΝ¬ΟΡ≈Τ«»…\u00a0ΥΧΆΈœ' +
        '–―“”‘’÷ΉΊΌΎέήίόΏ' +
        'ύαβψδεφγηιξκλμνο' +
        'πώρστθωςχυζϊϋΐΰ\u00ad',
    pairs: {
    },
    longer: {
    },
};

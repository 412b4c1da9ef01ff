// Apple's MacTurkish, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacTurkish',
    low: {
    },
    high:
        'ÄÅÇÉÑÖÜáàâäãåçéè' +
        'êëíìîïñóòôöõúùûü' +
        '†°¢£§•¶ß®©™´¨≠ÆØ' +
        '∞±≤≥¥µ∂∑∏π∫ªºΩæø' +
        '¿¡¬√ƒ≈∆«»…\u00a0ÀÃÕŒœ' +
        '–—“”‘’÷◊ÿŸĞğİıŞş' +
        '‡·‚„‰ÂÊÁËÈÍÎÏÌÓÔ' +
        '\uf8ffÒÚÛÙ\uf8a0ˆ˜¯˘˙˚¸˝˛ˇ',
    pairs: {
    },
    longer: {
    },
};

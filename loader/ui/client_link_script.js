// Runs at document creation in every frame of a CHtmlCtrl, in the page's
// own world. Gives the page window.external and catches client links (and
// "app:" links) before the browser rewrites or drops them, handing the raw
// text to the client.
(function () {
    'use strict';
    if (window.__kvClientLinks) return;
    var MARK = 'client://loadgame|';
    var pending = [];
    var bridge = null;

    var external = {
        getGsName: function () { return true; },
        getNewMsg: function () { return true; }
    };
    try {
        Object.defineProperty(window, 'external',
            { value: external, configurable: true, writable: true });
    } catch (e) {
        window.external = external;
    }

    function send(raw) {
        if (bridge) bridge.follow(raw);
        else pending.push(raw);
    }
    // Links the client handles itself: client links, and "app:" in any
    // letter case. The browser would drop them unseen (unknown schemes).
    function isClientLink(text) {
        return typeof text === 'string' &&
            (text.indexOf(MARK) >= 0 || /^app:/i.test(text));
    }
    window.__kvClientLinks = { send: send };

    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport ||
            typeof QWebChannel === 'undefined') {
            // A frame without the channel hands its links to the frame
            // above when it may reach it.
            try {
                if (window.parent !== window && window.parent.__kvClientLinks) {
                    var up = window.parent.__kvClientLinks;
                    bridge = { follow: function (raw) { up.send(raw); } };
                    pending.splice(0).forEach(send);
                }
            } catch (e) { /* a frame of another origin */ }
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            bridge = channel.objects.kvClientLinks;
            pending.splice(0).forEach(send);
        });
    }
    connect();

    // Anchor and area clicks: the href attribute is the text as written.
    function onClick(event) {
        if (event.defaultPrevented) return;
        var node = event.target;
        while (node && node.nodeType === 1 && !(node.localName === 'a' || node.localName === 'area'))
            node = node.parentNode;
        if (!node || node.nodeType !== 1) return;
        var raw = node.getAttribute('href');
        if (!isClientLink(raw)) return;
        event.preventDefault();
        send(raw);
    }
    window.addEventListener('click', onClick, true);
    window.addEventListener('auxclick', onClick, true);

    // window.open with a client link opens nothing.
    var open = window.open;
    window.open = function (url) {
        if (url !== undefined && url !== null && isClientLink(String(url))) {
            send(String(url));
            return null;
        }
        return open.apply(this, arguments);
    };

    // location changes (href, assign, replace, form targets) reach the
    // navigation API before the browser looks at the scheme.
    if (window.navigation && window.navigation.addEventListener) {
        window.navigation.addEventListener('navigate', function (event) {
            var url = event.destination && event.destination.url;
            if (!isClientLink(url)) return;
            if (event.cancelable) event.preventDefault();
            send(url);
        });
    }
})();

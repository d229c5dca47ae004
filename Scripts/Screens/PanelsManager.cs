using System.Collections;
using VantuEngine;

// Marks one page of a panel manager; remembers the page that was current
// when it was last opened, for the back button.
public class PanelInstance : ScriptBehaviour
{
    public PanelInstance PanelBefore;
}

// A canvas's named pages: opened, closed with their closing animation,
// toggled and walked back by name. A page's name is its game object's; the
// first page of that name is the one meant.
public class PanelsManager : ScriptBehaviour
{
    public PanelInstance[] Pages = new PanelInstance[0];
    public PanelInstance currentPanel;

    protected virtual void Awake()
    {
        if (Pages != null && Pages.Length > 0)
            OpenPanel(Pages[0]);
    }

    public PanelInstance FindPanel(string name)
    {
        if (Pages == null)
            return null;
        foreach (PanelInstance page in Pages)
            if (page && string.Equals(page.gameObject.name, name, System.StringComparison.Ordinal))
                return page;
        return null;
    }

    static Animator EnabledAnimator(PanelInstance page)
    {
        Animator animator = page.GetComponent<Animator>();
        return animator && animator.isActiveAndEnabled ? animator : null;
    }

    static void Show(PanelInstance page)
    {
        Animator animator = EnabledAnimator(page);
        if (animator)
            animator.SetBool("Open", true);
        page.gameObject.SetActive(true);
    }

    void OpenWithMemory(PanelInstance page, bool remember)
    {
        if (!page)
            return;
        if (remember)
            page.PanelBefore = currentPanel;
        currentPanel = page;
        CloseAllPanels();
        Show(page);
    }

    public void OpenPanelByName(string name) { OpenWithMemory(FindPanel(name), true); }

    public void OpenPanel(PanelInstance page) { OpenWithMemory(page, true); }

    public void OpenPanelByNameNoPreviousSave(string name) { OpenWithMemory(FindPanel(name), false); }

    public bool TogglePanelByName(string name)
    {
        PanelInstance page = FindPanel(name);
        if (!page)
            return false;
        if (page == currentPanel)
        {
            ClosePanel(page);
            return false;
        }
        OpenWithMemory(page, true);
        return true;
    }

    public void ClosePanelByName(string name) { ClosePanel(FindPanel(name)); }

    public void ClosePanel(PanelInstance page)
    {
        if (!page)
            return;
        currentPanel = null;
        Animator animator = EnabledAnimator(page);
        if (animator)
            animator.SetBool("Open", false);
        StartCoroutine(DisablePanelDelayed(page));
    }

    public bool IsPanelOpened(string name)
    {
        PanelInstance page = FindPanel(name);
        return page && page.gameObject.activeSelf;
    }

    public void OpenPreviousPanel()
    {
        if (!currentPanel || !currentPanel.PanelBefore)
            return;
        PanelInstance before = currentPanel.PanelBefore;
        CloseAllPanels();
        Show(before);
        currentPanel = before;
    }

    public void CloseAllPanels()
    {
        if (Pages == null)
            return;
        foreach (PanelInstance page in Pages)
        {
            if (!page)
                continue;
            Animator animator = EnabledAnimator(page);
            if (animator)
                animator.SetBool("Open", false);
            if (page.isActiveAndEnabled)
                StartCoroutine(DisablePanelDelayed(page));
        }
    }

    public void DisableAllPanels()
    {
        if (Pages == null)
            return;
        foreach (PanelInstance page in Pages)
            if (page)
                page.gameObject.SetActive(false);
    }

    public void CloseAllPanelsInTheScene()
    {
        foreach (Object found in FindObjectsOfType(typeof(PanelsManager)))
            ((PanelsManager)found).CloseAllPanels();
    }

    // Deactivates the page once its animator has reached "Closing"; a page
    // without an enabled animator goes at once. Nothing cancels it: a page
    // opened again meanwhile goes when it next reaches "Closing".
    public IEnumerator DisablePanelDelayed(PanelInstance page)
    {
        if (!page)
            yield break;
        Animator animator = page.GetComponent<Animator>();
        if (!animator || !animator.enabled)
        {
            page.gameObject.SetActive(false);
            yield break;
        }
        bool closed = false;
        while (true)
        {
            if (!animator)
                yield break;
            if (closed)
            {
                animator.gameObject.SetActive(false);
                yield break;
            }
            if (animator.isActiveAndEnabled && !animator.IsInTransition(0))
                closed = animator.GetCurrentAnimatorStateInfo(0).IsName("Closing");
            yield return new WaitForEndOfFrame();
        }
    }
}
